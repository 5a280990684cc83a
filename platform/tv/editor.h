// The editor views: TEditor (the editing view), TFileEditor (an editor on a
// file), TEditWindow (a window with editor, scroll bars and TIndicator).
//
// Text lives in an EditorBuffer (tv/editor_buffer.h) that keeps the file's
// bytes and line ends exactly as loaded. Editing keys are the classic ones:
// cursor keys and the WordStar set (Ctrl-S/D/E/X/A/F/R/C, Ctrl-Q and Ctrl-K
// prefixes), Shift with any movement selects, Shift-Del cut, Ctrl-Ins copy,
// Shift-Ins paste, Ctrl-Del clear, Ctrl-U undo, Ctrl-L search again,
// Ins (or Ctrl-V) overwrite mode, Ctrl-O auto-indent.
//
// Messages and dialogs go through the hook TEditor::editorDialog(code, ...)
// with the classic ed* codes and arguments:
//   edOutOfMemory        -
//   edReadError          const char *fileName, const char *reason
//   edWriteError         const char *fileName, const char *reason
//   edCreateError        const char *fileName, const char *reason
//   edSaveModify         const char *fileName
//   edSaveUntitled       const char *fileName (empty)
//   edSaveAs             char *fileName (tvMaxPath bytes, filled on cmOK)
//   edFind               TFindDialogRec *
//   edSearchFailed       -
//   edReplace            TReplaceDialogRec *
//   edReplacePrompt      TPoint *cursor (screen coordinates)
#pragma once
#include <cstddef>
#include <string>

#include "tv/consts.h"
#include "tv/editor_buffer.h"
#include "tv/scroll.h"
#include "tv/window.h"

// Dialog codes passed to TEditor::editorDialog.
enum : ushort {
  edOutOfMemory = 0, edReadError = 1, edWriteError = 2, edCreateError = 3,
  edSaveModify = 4, edSaveUntitled = 5, edSaveAs = 6, edFind = 7,
  edSearchFailed = 8, edReplace = 9, edReplacePrompt = 10,
};

// Option bits of the find and replace records and of TEditor::editorFlags.
enum : ushort {
  efCaseSensitive = 0x0001, efWholeWordsOnly = 0x0002, efPromptOnReplace = 0x0004,
  efReplaceAll = 0x0008, efDoReplace = 0x0010, efBackupFiles = 0x0100,
};

// The editor's own commands (keys are turned into these first).
enum : ushort {
  cmCharLeft = 500, cmCharRight = 501, cmWordLeft = 502, cmWordRight = 503,
  cmLineStart = 504, cmLineEnd = 505, cmLineUp = 506, cmLineDown = 507,
  cmPageUp = 508, cmPageDown = 509, cmTextStart = 510, cmTextEnd = 511,
  cmNewLine = 512, cmBackSpace = 513, cmDelChar = 514, cmDelWord = 515,
  cmDelStart = 516, cmDelEnd = 517, cmDelLine = 518, cmInsMode = 519,
  cmStartSelect = 520, cmHideSelect = 521, cmIndentMode = 522, cmUpdateTitle = 523,
};

constexpr int maxFindStrLen = 80;
constexpr int maxReplaceStrLen = 80;

// Data records of the find and replace dialogs: the texts, then the options,
// in the order of the dialogs' controls.
struct TFindDialogRec {
  TFindDialogRec(const char *str, ushort flags);
  char find[maxFindStrLen];
  ushort options;
};

struct TReplaceDialogRec {
  TReplaceDialogRec(const char *str, const char *rep, ushort flags);
  char find[maxFindStrLen];
  char replace[maxReplaceStrLen];
  ushort options;
};

typedef ushort (*TEditorDialog)(int, ...);
// The default hook: shows nothing, answers cmCancel.
ushort defEditorDialog(int dialog, ...);

// "line:column" in the bottom frame of an edit window, with a mark when
// the text is modified.
class TIndicator : public TView {
public:
  explicit TIndicator(const TRect &bounds);
  void draw() override;
  TPalette &getPalette() const override;
  void setState(ushort aState, bool enable) override;
  void setValue(const TPoint &aLocation, bool aModified);

  TPoint location{1, 1};   // 1-based column and line
  bool modified = false;
};

class TEditor : public TView {
public:
  // aBufSize is accepted for the classic signature; the text grows as needed.
  TEditor(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar,
          TIndicator *aIndicator, uint aBufSize = 0);
  ~TEditor() override;
  void shutDown() override;

  void changeBounds(const TRect &bounds) override;
  void convertEvent(TEvent &event);
  void draw() override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  void setState(ushort aState, bool enable) override;
  bool valid(ushort command) override;

  // Clipboard work through TEditor::clipboard.
  bool clipCopy();
  void clipCut();
  void clipPaste();
  void deleteSelect();
  // Replaces the selection by text; selectText leaves the new text selected.
  bool insertText(const void *text, uint length, bool selectText);
  // Inserts the selection of another editor (clipboard <-> editor).
  bool insertFrom(TEditor *editor);
  bool hasSelection() const { return buffer.hasSelection(); }
  bool isClipboard() const { return clipboard == this; }
  std::string selectedText() const { return buffer.substr(buffer.selStart(), buffer.selEnd()); }
  // Selects [from, to) with the cursor at the start or the end.
  void setSelect(uint from, uint to, bool curStart);
  void undo();

  void find();
  void replace();
  void doSearchReplace();
  bool search(const char *findStr, ushort opts);

  // Keeps the cursor in view (center: put its line in the middle).
  void trackCursor(bool center);
  void scrollTo(int x, int y);
  void setCmdState(ushort command, bool enable);
  virtual void updateCommands();
  // Redraws after a change: scroll bars, indicator, cursor, text.
  void update();

  bool isModified() const { return buffer.modified(); }
  void setModified(bool on);
  // Replaces the whole text (loading a file); not undoable, not modified.
  void setText(std::string bytes);

  TScrollBar *hScrollBar, *vScrollBar;
  TIndicator *indicator;
  EditorBuffer buffer;
  TPoint delta;      // first column and line shown
  TPoint limit;      // columns and lines of the scrollable area
  TPoint curPos;     // cursor column and line
  bool isValid = true;
  bool autoIndent = true;
  bool overwrite = false;
  bool selecting = false;   // Ctrl-K B: movements extend the selection

  static TEditorDialog editorDialog;
  static ushort editorFlags;
  static char findStr[maxFindStrLen];
  static char replaceStr[maxReplaceStrLen];
  static TEditor *clipboard;

protected:
  int goalColumn = -1;      // column kept while moving up and down
  ushort keyState = 0;      // pending Ctrl-K / Ctrl-Q prefix
  bool updating = false;    // scroll bar changes caused by update() itself

  void moveCursor(EditorBuffer::Pos p, bool extend, bool keepGoal = false);
  void lineMove(int lines, bool extend);
  bool edit(EditorBuffer::Pos from, EditorBuffer::Pos to, std::string_view text);
  void typeChar(char c);
  void newLine();
  EditorBuffer::Pos posAtMouse(TPoint where);
  void mouseSelect(TEvent &event);
  int maxColumn() const;
};

class TFileEditor : public TEditor {
public:
  // A null or empty name gives an untitled editor; a name that does not
  // exist yet gives an empty editor that saves under that name.
  TFileEditor(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar,
              TIndicator *aIndicator, const char *aFileName);
  void handleEvent(TEvent &event) override;   // cmSave, cmSaveAs
  bool loadFile();
  bool save();      // Save As for an untitled (or unreadable) file
  bool saveAs();
  bool saveFile();
  void shutDown() override;
  void updateCommands() override;
  bool valid(ushort command) override;

  // Largest file the editor loads; a larger one is refused as out of memory.
  static constexpr std::size_t maxFileSize = 16u * 1024 * 1024;

  char fileName[tvMaxPath];

private:
  bool saveInPlace(const std::string &target, const struct stat *old);  // old: null for a new file
  bool saveFailed(ushort code, const char *reason);   // shows why; false
  bool loadFailed = false;   // keeps an unreadable file from being overwritten
};

// Writes the editor's text to fd: exactly the bytes a save puts into the
// file. False when a write fails (errno tells why).
bool writeEditorBytes(const TEditor &editor, int fd);

class TEditWindow : public TWindow {
public:
  TEditWindow(const TRect &bounds, const char *fileName, int aNumber);
  void close() override;   // the clipboard window is only hidden
  const char *getTitle(short maxSize) override;
  void handleEvent(TEvent &event) override;
  void sizeLimits(TPoint &min, TPoint &max) override;
  void shutDown() override;
  // Takes the title again from the editor (the clipboard, a new name).
  void updateTitle();

  TFileEditor *editor;
};
