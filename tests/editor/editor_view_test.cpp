// The editor views and the program's editor operations on the test screen.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/clipboard.h"
#include "editor/edit_dialogs.h"
#include "editor/edit_menus.h"
#include "editor/edit_window.h"
#include "shell/commands.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/editor.h"
#include "tv/tv.h"

namespace fs = std::filesystem;
using tv::test::pushAction;
using tv::test::pushCommand;
using tv::test::pushKey;
using tv::test::pushMouse;
using tv::test::pushText;

namespace {

// Binary mode keeps CR LF pairs, the 0x1A byte and high bytes exactly as stored, so the saves can
// be compared byte for byte.
std::string readFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text inside the centred 40 x 9 message box, rows joined, blanks collapsed.
std::string messageBoxText() {
  // A 40 x 9 box centred on the 80 x 25 screen spans columns 20..59 and rows 8..16; without its
  // frame that leaves columns 21..58 and rows 9..15, the seven rows read here.
  std::string text;
  for (int y = 9; y < 16; ++y) {
    for (int x = 21; x < 59; ++x) text += static_cast<char>(tv::test::charAt(x, y));
    // A blank after each row keeps the last word of one row from running into the first word of
    // the next.
    text += ' ';
  }
  std::string collapsed;
  // A blank is kept only right after a non-blank, so leading blanks go and runs shrink to one: "
  // a   b  " becomes "a b ".
  for (char c : text)
    if (c != ' ' || (!collapsed.empty() && collapsed.back() != ' ')) collapsed += c;
  return collapsed;
}

// Text without any blanks: a long message wraps at any point in the box.
std::string squeezed(const std::string &text);

// The box's text begins with message (the OK button follows it).
::testing::AssertionResult boxSays(const std::string &message) {
  // Both sides lose every blank, so where the box wrapped the message and how it padded the rows
  // cannot matter. rfind(x, 0) == 0 is a starts-with check.
  const std::string shown = squeezed(messageBoxText());
  if (shown.rfind(squeezed(message), 0) == 0) return ::testing::AssertionSuccess();
  // The failure shows the collapsed text, which still has its blanks and is easier to read than
  // the squeezed form.
  return ::testing::AssertionFailure() << "box shows: " << messageBoxText() << "\nwanted: " << message;
}

// Defined after boxSays, which reaches it through the declaration above.
std::string squeezed(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// The stream is closed when out leaves scope, so the bytes are on disk before EditFile opens the
// path.
void writeFile(const fs::path &p, const std::string &bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

class EditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The 80 x 25 test screen is what the fixed coordinates in messageBoxText and the replace
    // prompt checks assume.
    tv::useTestScreen(80, 25);
    tv::test::reset();
    app = new TApplication;
    CreateClipboard();
    // editorFlags, findStr and replaceStr are static and shared by every editor. Resetting them
    // here stops a search string or option from one test leaking into the next. Backups and
    // replace prompts start on.
    TEditor::editorFlags = efBackupFiles | efPromptOnReplace;
    TEditor::findStr[0] = TEditor::replaceStr[0] = '\0';
    // Short, so whole paths fit in titles and message boxes.
    static int serial = 0;
    // The process id plus a per-process serial gives each test its own directory, both across
    // parallel runs and between tests in one run.
    dir = fs::temp_directory_path() / ("ed" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    fs::create_directories(dir);
    // Save and Save as start disabled; SaveAndSaveAsFollowTheFocusedEditor expects them to turn on
    // only while an editor window is open.
    TCommandSet fileCommands;
    fileCommands += cmSave;
    fileCommands += cmSaveAs;
    TView::disableCommands(fileCommands);
  }

  void TearDown() override {
    // The application goes first, taking its windows with it, and then the directory goes with any
    // files and backups the test wrote.
    TObject::destroy(app);
    app = nullptr;
    fs::remove_all(dir);
  }

  // Feeds everything queued so far to the application as its event loop
  // would, without ending it (ending would ask about modified windows).
  void run() {
    // The sentinel marks the end of what has been queued so far. Events queued later stay for the
    // next call to run.
    pushCommand(kSentinel);
    // The loop also ends if the queue empties before the sentinel is reached.
    while (tv::test::pending() > 0) {
      TEvent event;
      app->getEvent(event);
      // The sentinel is consumed here and never handed to the application.
      if (event.what == evCommand && event.message.command == kSentinel) break;
      if (event.what != evNothing) app->handleEvent(event);
    }
    // Fails when something asked for an event after the queue had run dry, for example a dialog
    // waiting for an answer that was never queued. The screen text shows what was waiting.
    EXPECT_FALSE(tv::test::queueRanDry()) << tv::test::screenText();
  }
  // A command number used only as the end marker for run.
  static constexpr ushort kSentinel = 999;

  // A window holding text with the cursor at pos.
  TMyEditWindow *window(const std::string &text, std::size_t pos = 0) {
    // EditFile with no name gives an untitled window. The buffer's text and cursor are then set
    // directly, and update brings the view in line with them.
    TMyEditWindow *w = EditFile(nullptr);
    w->editor->setText(text);
    w->editor->buffer.setCursor(pos);
    w->editor->update();
    return w;
  }

  // Counts every TWindow on the desktop, including the hidden clipboard, so a desktop with no
  // editor windows counts 1. The callback is a lambda with no captures, so the count goes through
  // the void pointer.
  int windowsOnDesktop() {
    int n = 0;
    TProgram::deskTop->forEach(
        [](TView *v, void *count) {
          if (dynamic_cast<TWindow *>(v)) ++*static_cast<int *>(count);
        },
        &n);
    return n;
  }

  TApplication *app = nullptr;
  fs::path dir;
};

// ---- editing keys ----------------------------------------------------------

struct Key {
  // The key code, plus the shift state for keys such as Shift-Right that extend a selection.
  ushort code;
  ushort shift = 0;
};

// One editing scenario: a starting text and cursor, the keys to press, text typed after them, and
// the whole buffer expected at the end.
struct KeyCase {
  const char *name;
  std::string text;
  std::size_t cursor;
  std::vector<Key> keys;
  std::string typed;   // characters typed after the keys
  std::string expected;
};

TEST_F(EditorTest, EditingKeysChangeTheText) {
  // In "new line keeps CR LF" and "a text without line ends gets CR LF", Enter inserts the style
  // the buffer has, and a text with no line end counts as CR LF. In "down keeps the column", the
  // short middle line does not lose column 4.
  const KeyCase cases[] = {
      {"typing", "", 0, {}, "abc", "abc"},
      {"auto-indent", "  foo\n", 5, {{kbEnter}}, "x", "  foo\n  x\n"},
      {"a text without line ends gets CR LF", "ab", 1, {{kbEnter}}, "", "a\r\nb"},
      {"new line keeps CR LF", "a\r\nb", 1, {{kbEnter}}, "", "a\r\n\r\nb"},
      {"backspace joins lines", "ab\r\ncd", 4, {{kbBack}}, "", "abcd"},
      {"del joins lines", "ab\r\ncd", 2, {{kbDel}}, "", "abcd"},
      {"ctrl-y deletes the line", "one\ntwo\nthree", 5, {{kbCtrlY}}, "", "one\nthree"},
      {"ctrl-t deletes a word", "foo bar baz", 4, {{kbCtrlT}}, "", "foo baz"},
      {"ctrl-q y deletes to the end", "foo bar\nx", 3, {{kbCtrlQ}, {'y'}}, "", "foo\nx"},
      {"shift selects, typing replaces", "hello", 0, {{kbRight, kbShift}, {kbRight, kbShift}}, "J",
       "Jllo"},
      {"overwrite", "abc", 0, {{kbIns}}, "XY", "XYc"},
      {"wordstar diamond", "ab\ncd", 0, {{kbCtrlX}, {kbCtrlD}}, "!", "ab\nc!d"},
      {"down keeps the column", "abcdef\nx\nabcdef", 4, {{kbDown}, {kbDown}}, "!",
       "abcdef\nx\nabcd!ef"},
      {"home and end", "  abc", 3, {{kbHome}}, "<", "<  abc"},
      {"ctrl-pgdn goes to the end", "a\nb\nc", 0, {{kbCtrlPgDn}}, "!", "a\nb\nc!"},
      {"word right", "foo bar", 0, {{kbCtrlRight}}, "!", "foo !bar"},
      {"tab", "x", 0, {}, "\t", "\tx"},
      {"ctrl-k b marks, ctrl-k y cuts", "abcd", 0,
       {{kbCtrlK}, {'b'}, {kbRight}, {kbRight}, {kbCtrlK}, {'y'}}, "", "cd"},
      {"ctrl-q r and ctrl-q d", "ab\ncd", 4, {{kbCtrlQ}, {'r'}, {kbCtrlQ}, {'d'}}, "!", "ab!\ncd"},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh window, which is destroyed at the end so windows do not pile up on
    // the desktop.
    TMyEditWindow *w = window(c.text, c.cursor);
    for (Key k : c.keys) {
      // Codes from 'a' up to 0x7F go in as typed text: these are the second letters of the Ctrl-K
      // and Ctrl-Q sequences. Everything else, including the control keys, goes in as a key event.
      if (k.code < 0x80 && k.code >= 'a') pushText(std::string(1, static_cast<char>(k.code)));
      else pushKey(k.code, k.shift);
    }
    pushText(c.typed);
    run();
    EXPECT_EQ(w->editor->buffer.text(), c.expected);
    TObject::destroy(w);
  }
}

TEST_F(EditorTest, TextIsDrawnWithTheCursorAndIndicator) {
  // After Down and End the cursor is at the end of "\tsecond". The tab fills columns 0..7 and the
  // six letters fill 8..13, so the 0-based column is 14, shown 1-based as 2:15.
  TMyEditWindow *w = window("first line\r\n\tsecond", 0);
  pushKey(kbDown);
  pushKey(kbEnd);
  // The action runs in the event flow after End, so the screen is checked in the state those keys
  // left it in.
  pushAction([] {
    EXPECT_NE(tv::test::screenText().find("first line"), std::string::npos);
    EXPECT_NE(tv::test::screenText().find("        second"), std::string::npos);
    EXPECT_TRUE(tv::test::contains(" 2:15 "));   // line 2, column 15
  });
  run();
  EXPECT_EQ(w->editor->curPos.y, 1);
  EXPECT_EQ(w->editor->curPos.x, 14);
}

TEST_F(EditorTest, MouseClickPlacesTheCursorAndDragSelects) {
  TMyEditWindow *w = window("alpha beta\ngamma delta\n", 0);
  // The editor's first cell is at screen (1, 2): window at desktop row 0,
  // desktop at screen row 1, frame one cell wide.
  pushMouse(evMouseDown, 1 + 6, 2);
  pushMouse(evMouseUp, 1 + 6, 2);
  run();
  EXPECT_EQ(w->editor->buffer.cursor(), 6u);
  EXPECT_FALSE(w->editor->hasSelection());

  // The drag runs from offset 2 to column 5 of row 1. "alpha beta\n" is 11 bytes, so that is
  // offset 16, and the selection is bytes 2..16: "pha beta\ngamma".
  pushMouse(evMouseDown, 1 + 2, 2);
  pushMouse(evMouseMove, 1 + 3, 3);
  pushMouse(evMouseMove, 1 + 5, 3);
  pushMouse(evMouseUp, 1 + 5, 3);
  run();
  EXPECT_EQ(w->editor->selectedText(), "pha beta\ngamma");

  // Column 8 of "gamma delta" falls inside "delta" (columns 6..10). The last argument marks the
  // press as a double click, which selects the whole word.
  pushMouse(evMouseDown, 1 + 8, 3, mbLeftButton, true);   // double click: a word
  pushMouse(evMouseUp, 1 + 8, 3);
  run();
  EXPECT_EQ(w->editor->selectedText(), "delta");
}

TEST_F(EditorTest, ScrollBarsAndTheViewFollowEachOther) {
  std::string text;
  // 100 lines that each end in "\n" make 101 lines, the last one empty. That is why the deepest
  // the view can scroll is 101 - size.y.
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  TMyEditWindow *w = window(text, 0);
  TEditor *ed = w->editor;
  ed->vScrollBar->setValue(50);   // as a click in the bar would
  EXPECT_EQ(ed->delta.y, 50);
  EXPECT_TRUE(tv::test::contains("line 50"));
  EXPECT_FALSE(tv::test::contains("line 49 "));
  // Ctrl-PgDn goes to the end of the text. The view scrolls to its lowest top line, and the bar's
  // value and maximum both follow.
  pushKey(kbCtrlPgDn);
  run();
  EXPECT_EQ(ed->vScrollBar->value, ed->delta.y);
  EXPECT_EQ(ed->delta.y, 101 - ed->size.y);
  EXPECT_EQ(ed->vScrollBar->maxVal, 101 - ed->size.y);
}

TEST_F(EditorTest, TileSharesTheDesktopAndLeavesTheClipboardHidden) {
  TMyEditWindow *a = window("a", 0);
  TMyEditWindow *b = window("b", 0);
  // Tiling with two editor windows and the hidden clipboard must leave the clipboard hidden.
  TProgram::deskTop->tile(TProgram::deskTop->getExtent());
  EXPECT_FALSE(clipbrd->getState(sfVisible));
  TRect ra = a->getBounds(), rb = b->getBounds();
  // The desktop is 80 x 23. If the sizes sum to less than two full desktops, the two windows
  // cannot both still cover the whole desktop.
  EXPECT_LT(ra.b.x - ra.a.x + rb.b.x - rb.a.x + ra.b.y - ra.a.y + rb.b.y - rb.a.y, 80 * 2 + 23 * 2);
  EXPECT_TRUE(ra.a.x != rb.a.x || ra.a.y != rb.a.y);
  // The editors follow their windows' new size.
  EXPECT_EQ(a->editor->size.x, ra.b.x - ra.a.x - 2);
  EXPECT_EQ(a->editor->size.y, ra.b.y - ra.a.y - 2);
}

TEST_F(EditorTest, OnlyRegularFilesOpenAndNeverWithoutLimit) {
  // A FIFO nobody writes into, a device without end, a directory, a file
  // larger than the editor's buffer: an error box at once, no window, and
  // nothing under that name is touched.
  const fs::path fifo = dir / "pipe.TXT";
  // A FIFO with no writer makes a plain open for reading block. The one-second limit below catches
  // an open that waits on it or keeps reading from /dev/zero.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = dir / "huge.tkl";
  { std::ofstream(huge) << "x"; }
  // Resizing makes a sparse file one byte over the limit without writing its bytes.
  fs::resize_file(huge, TFileEditor::maxFileSize + 1);   // sparse
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {fifo.string(), "Cannot open " + fifo.string() + ": not a regular file"},
      {"/dev/zero", "Cannot open /dev/zero: not a regular file"},
      {dir.string(), "Cannot open " + dir.string() + ": not a regular file"},
      {huge.string(), "Not enough memory for this operation"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tv::test::reset();
    // The check is queued before Enter, so it sees the box while it is open, and Enter then closes
    // it.
    pushAction([&] { EXPECT_TRUE(boxSays(c.message)); });
    pushKey(kbEnter);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(EditFile(c.name.c_str()), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Nothing left queued means the box took exactly the one Enter and nothing else ran.
    EXPECT_EQ(tv::test::pending(), 0u);
    EXPECT_EQ(windowsOnDesktop(), 1);   // the hidden clipboard only
  }
  // Afterwards the FIFO, the directory and the oversized file are all still there, unchanged.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(fs::file_size(huge), TFileEditor::maxFileSize + 1);
}

// ---- clipboard and undo ----------------------------------------------------

TEST_F(EditorTest, CutCopyPasteGoThroughTheClipboardWindow) {
  TMyEditWindow *w = window("alpha beta", 0);
  TEditor *ed = w->editor;
  // Five Shift-Right presses select "alpha". Ctrl-Ins copies it, End moves to offset 10, and
  // Shift-Ins pastes there.
  for (int i = 0; i < 5; ++i) pushKey(kbRight, kbShift);
  pushKey(kbCtrlIns);   // copy "alpha"
  pushKey(kbEnd);
  pushKey(kbShiftIns);  // paste at the end
  run();
  EXPECT_EQ(ed->buffer.text(), "alpha betaalpha");
  EXPECT_EQ(clipbrd->editor->buffer.text(), "alpha");
  EXPECT_FALSE(clipbrd->getState(sfVisible));

  // Cut takes the selection out and replaces the clipboard's text.
  ed->setSelect(6, 10, false);   // "beta"
  pushKey(kbShiftDel);
  run();
  EXPECT_EQ(ed->buffer.text(), "alpha alpha");
  EXPECT_EQ(clipbrd->editor->buffer.text(), "beta");

  // Clear deletes without touching the clipboard; the menu commands do the same.
  ed->setSelect(0, 6, false);
  pushKey(kbCtrlDel);
  run();
  EXPECT_EQ(ed->buffer.text(), "alpha");
  EXPECT_EQ(clipbrd->editor->buffer.text(), "beta");
  ed->setSelect(0, 0, false);
  pushCommand(cmPaste);
  run();
  EXPECT_EQ(ed->buffer.text(), "betaalpha");
}

TEST_F(EditorTest, UndoRevertsTheLastChange) {
  TMyEditWindow *w = window("keep\n", 4);
  // The three typed letters and the backspace form one change. Ctrl-U undoes all of it, and a
  // second undo brings it back.
  pushText("xyz");
  pushKey(kbBack);
  run();
  EXPECT_EQ(w->editor->buffer.text(), "keepxy\n");
  EXPECT_TRUE(TView::commandEnabled(cmUndo));
  pushKey(kbCtrlU);
  run();
  EXPECT_EQ(w->editor->buffer.text(), "keep\n");
  pushCommand(cmUndo);   // a second undo restores the change
  run();
  EXPECT_EQ(w->editor->buffer.text(), "keepxy\n");
}

TEST_F(EditorTest, ClipboardKeepsNoUndo) {
  // The clipboard's editor is the one TEditor::clipboard points at, and it keeps no undo history.
  EXPECT_FALSE(clipbrd->editor->buffer.undoEnabled());
  EXPECT_EQ(TEditor::clipboard, clipbrd->editor);
  EXPECT_STREQ(clipbrd->getTitle(0), "Clipboard");
}

// ---- find and replace ------------------------------------------------------

struct FindCase {
  ushort flags;
  std::size_t hit;
};

TEST_F(EditorTest, FindHonoursCaseAndWholeWords) {
  const std::string text = "Print print_x PRINT print";
  // Without flags the search ignores case, so "Print" at 0 is found. With case on, "print" inside
  // "print_x" is at 6. With whole words as well, "print_x" is one word and "PRINT" differs in
  // case, so the last "print" at 20 is the hit.
  const FindCase cases[] = {
      {0, 0},
      {efCaseSensitive, 6},
      {efWholeWordsOnly | efCaseSensitive, 20},
  };
  for (const FindCase &c : cases) {
    SCOPED_TRACE(c.flags);
    TMyEditWindow *w = window(text, 0);
    // Set after the window opens and before cmFind, so the dialog starts from these options.
    TEditor::editorFlags = c.flags;
    pushCommand(cmFind);
    pushAction([] {
      EXPECT_TRUE(tv::test::contains("Text to find"));
      EXPECT_TRUE(tv::test::contains("Case sensitive"));
      EXPECT_TRUE(tv::test::contains("Whole words only"));
    });
    // The text goes into the dialog's input line, and "\n" is Enter, which confirms the dialog.
    pushText("print\n");
    run();
    EXPECT_EQ(w->editor->buffer.selStart(), c.hit);
    EXPECT_EQ(w->editor->buffer.selEnd(), c.hit + 5);
    TObject::destroy(w);
  }
}

TEST_F(EditorTest, FindDialogOptionsComeBackInTheFlags) {
  TMyEditWindow *w = window("a Word word", 0);
  TEditor::editorFlags = 0;
  pushCommand(cmFind);
  pushText("word");
  // Alt-C and Alt-W turn both boxes on. After Enter the flags hold both options, and the hit is
  // "word" at 7, not "Word" at 2.
  pushKey(kbAltC);   // Case sensitive
  pushKey(kbAltW);   // Whole words only
  pushKey(kbEnter);
  run();
  EXPECT_STREQ(TEditor::findStr, "word");
  EXPECT_EQ(TEditor::editorFlags & (efCaseSensitive | efWholeWordsOnly),
            efCaseSensitive | efWholeWordsOnly);
  EXPECT_EQ(w->editor->buffer.selStart(), 7u);
}

TEST_F(EditorTest, SearchAgainAndSearchFailed) {
  TMyEditWindow *w = window("ab ab", 0);
  // findStr is set directly, so Ctrl-L searches again without a dialog.
  std::strcpy(TEditor::findStr, "ab");
  TEditor::editorFlags = 0;
  // From offset 0 the first Ctrl-L selects "ab" at 0 and the second the one at 3. The third finds
  // nothing more and opens the box, which Enter closes.
  pushKey(kbCtrlL);
  pushKey(kbCtrlL);
  pushAction([w] { EXPECT_EQ(w->editor->buffer.selStart(), 3u); });
  pushKey(kbCtrlL);
  pushAction([] { EXPECT_TRUE(tv::test::contains("Search string not found.")); });
  pushKey(kbEnter);
  run();
  EXPECT_FALSE(tv::test::contains("Search string not found."));
}

TEST_F(EditorTest, ReplaceAllWithoutPrompt) {
  TMyEditWindow *w = window("cat cat\r\ncatalog cat", 0);
  // Assigning the flags also clears efPromptOnReplace, so every match is replaced with no
  // question. Whole words leave "catalog" alone.
  TEditor::editorFlags = efWholeWordsOnly | efReplaceAll;
  pushCommand(cmReplace);
  pushAction([] {
    EXPECT_TRUE(tv::test::contains("New text"));
    EXPECT_TRUE(tv::test::contains("Prompt on replace"));
    EXPECT_TRUE(tv::test::contains("Replace all"));
  });
  // Tab moves from the find field to the new text field, and Enter starts the replace. The CR LF
  // between the lines survives.
  pushText("cat\tdog\n");
  run();
  EXPECT_EQ(w->editor->buffer.text(), "dog dog\r\ncatalog dog");
  EXPECT_STREQ(TEditor::replaceStr, "dog");
}

TEST_F(EditorTest, ReplacePromptMovesClearOfTheLine) {
  // Hit on the first line: the prompt goes to the bottom of the desktop.
  std::string text = "x\n";
  for (int i = 0; i < 40; ++i) text += "line\n";
  text += "x\n";
  TMyEditWindow *w = window(text, 0);
  TEditor::editorFlags = efPromptOnReplace | efReplaceAll | efDoReplace;   // as Replace leaves them
  std::strcpy(TEditor::findStr, "x");
  std::strcpy(TEditor::replaceStr, "y");
  int firstRow = -1, secondRow = -1;
  pushCommand(cmSearchAgain);
  pushAction([&] { firstRow = tv::test::find("Replace this occurence?").y; });
  pushText("y");   // Yes
  pushAction([&] { secondRow = tv::test::find("Replace this occurence?").y; });
  pushText("n");   // No
  run();
  // Desktop rows 1..23: the box (7 rows) at the bottom ends above the status line.
  EXPECT_GT(firstRow, 12) << "prompt must not cover the first line";
  // The second hit is centred in the window, far below the top box.
  EXPECT_GT(secondRow, 0);
  EXPECT_LT(secondRow, 8);
  EXPECT_EQ(w->editor->buffer.text().substr(0, 2), "y\n");
  EXPECT_EQ(w->editor->buffer.text().substr(text.size() - 2), "x\n");
}

// ReplacePromptBounds takes the cursor's screen point. With the 80 x 23 desktop, a cursor on
// screen row 10 gets the box at the bottom, (20,14)-(60,21), and row 11 is already clear of the
// top box, (20,1)-(60,8).
TEST_F(EditorTest, ReplacePromptBoundsFollowTheRule) {
  // Desktop of 80 x 23 at screen row 1: the box is (20,1)-(60,8), its
  // corner's row plus one is screen row 10.
  EXPECT_EQ(ReplacePromptBounds({5, 10}), TRect(20, 14, 60, 21));
  EXPECT_EQ(ReplacePromptBounds({5, 11}), TRect(20, 1, 60, 8));
}

// ---- closing and saving ----------------------------------------------------

TEST_F(EditorTest, ClosingAModifiedUntitledWindowAsksYesNoCancel) {
  // A modified untitled window asks Yes, No or Cancel. Esc cancels and keeps the window and its
  // text; answering No afterwards closes it without saving.
  TMyEditWindow *w = window("", 0);
  pushText("draft");
  pushCommand(cmClose);
  pushAction([] {
    EXPECT_TRUE(tv::test::contains("Save untitled file?"));
    EXPECT_TRUE(tv::test::contains("Yes"));
    EXPECT_TRUE(tv::test::contains("No"));
    EXPECT_TRUE(tv::test::contains("Cancel"));
  });
  pushKey(kbEsc);
  run();
  EXPECT_EQ(windowsOnDesktop(), 2);   // still open, beside the clipboard
  EXPECT_EQ(w->editor->buffer.text(), "draft");

  pushCommand(cmClose);
  pushText("n");
  run();
  EXPECT_EQ(windowsOnDesktop(), 1);
}

TEST_F(EditorTest, CancellingSaveAsDoesNotSave) {
  TMyEditWindow *w = window("", 0);
  pushText("draft");
  pushCommand(cmClose);
  // Yes to the untitled question leads to the Save as dialog. Cancelling that leaves the window
  // open, still modified and still without a name.
  pushText("y");   // Save untitled file? Yes
  pushAction([] { EXPECT_TRUE(tv::test::contains("Save file as")); });
  pushKey(kbEsc);  // cancel the file dialog
  run();
  EXPECT_EQ(windowsOnDesktop(), 2);
  EXPECT_TRUE(w->editor->isModified());
  EXPECT_EQ(w->editor->fileName[0], '\0');
}

TEST_F(EditorTest, SaveAsWritesTheChosenName) {
  TMyEditWindow *w = window("", 0);
  fs::path target = dir / "new.tkl";
  pushText("text");
  pushCommand(cmSaveAs);
  // The full path typed into the file dialog, followed by Enter, names the file. After the save
  // the window takes that name and is no longer modified.
  pushText(target.string() + "\n");
  run();
  EXPECT_EQ(readFile(target), "text");
  EXPECT_EQ(w->editor->fileName, target.string());
  EXPECT_FALSE(w->editor->isModified());
}

TEST_F(EditorTest, ClosingAModifiedNamedFileAsksYesNo) {
  fs::path file = dir / "prog.tkl";
  writeFile(file, "old\n");
  TMyEditWindow *w = EditFile(file.c_str());
  ASSERT_EQ(w->editor->buffer.text(), "old\n");
  pushText("new ");
  // A named file is asked Yes or No, with no Cancel. Yes saves and closes; the old text goes to
  // prog.bak, the name with its extension swapped for .bak.
  pushCommand(cmClose);
  pushAction([file] {
    EXPECT_NE(messageBoxText().find(file.string() + " has been modified. Save?"), std::string::npos)
        << messageBoxText();
    EXPECT_TRUE(tv::test::contains("Yes"));
    EXPECT_FALSE(tv::test::contains("Cancel"));
  });
  pushText("y");
  run();
  EXPECT_EQ(windowsOnDesktop(), 1);
  EXPECT_EQ(readFile(file), "new old\n");
  EXPECT_EQ(readFile(dir / "prog.bak"), "old\n");   // the backup of the old text
}

struct RoundTrip {
  const char *name;
  std::string original;
  std::string expected;   // after typing "X" at the start of the second line
};

TEST_F(EditorTest, SavingKeepsOtherLinesAndLineEnds) {
  const RoundTrip cases[] = {
      {"crlf", "one\r\ntwo\r\nthree\r\n", "one\r\nXtwo\r\nthree\r\n"},
      {"lf", "one\ntwo\nthree", "one\nXtwo\nthree"},
      {"mixed", "one\r\ntwo\nthree\r\n\x1A", "one\r\nXtwo\nthree\r\n\x1A"},
      {"tabs and high bytes", "a\t\xB0\ntwo\n", "a\t\xB0\nXtwo\n"},
  };
  // No flags means no backups; each case checks that no .bak file appears.
  TEditor::editorFlags = 0;   // no backup files
  for (const RoundTrip &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir / (std::string(c.name) + ".tkl");
    writeFile(file, c.original);
    TMyEditWindow *w = EditFile(file.c_str());
    // Down moves from offset 0 to the start of the second line, where the X goes. The line ends of
    // every other line, the 0x1A byte, the tab and the 0xB0 byte must all be written back
    // unchanged.
    pushKey(kbDown);
    pushText("X");
    pushCommand(cmSave);
    run();
    EXPECT_EQ(readFile(file), c.expected);
    EXPECT_FALSE(fs::exists(dir / (std::string(c.name) + ".bak")));
    TObject::destroy(w);
  }
}

TEST_F(EditorTest, BackupFilesKeepTheOldTextUnlessTheFileIsItsOwnBackup) {
  struct Case {
    const char *name, *backup;
  };
  // A backup replaces the extension with .bak, or appends .bak when the name has none. A dot-file
  // like ".profile" counts as having no extension. "old.bak" would be its own backup, so only its
  // saved text is checked.
  for (Case c : {Case{"prog.tkl", "prog.bak"}, Case{"README", "README.bak"},
                 Case{".profile", ".profile.bak"}, Case{"old.bak", nullptr}}) {
    SCOPED_TRACE(c.name);
    fs::path file = dir / c.name;
    writeFile(file, "v1\n");
    TMyEditWindow *w = EditFile(file.c_str());
    pushText("v2 ");
    pushCommand(cmSave);
    run();
    EXPECT_EQ(readFile(file), "v2 v1\n");
    if (c.backup) {
      EXPECT_EQ(readFile(dir / c.backup), "v1\n");
    }
    TObject::destroy(w);
  }
}

TEST_F(EditorTest, AWriteProtectedFileIsNotReplaced) {
  // Root can write even a read-only file, so the check would not hold there.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  fs::path file = dir / "locked.tkl";
  writeFile(file, "keep\n");
  // With only read permission, the save must leave the file's bytes alone and the window still
  // modified.
  fs::permissions(file, fs::perms::owner_read);
  TMyEditWindow *w = EditFile(file.c_str());
  pushText("x");
  pushCommand(cmSave);
  run();
  EXPECT_EQ(readFile(file), "keep\n");
  EXPECT_TRUE(w->editor->isModified());
}

TEST_F(EditorTest, ANameThatDoesNotExistOpensEmptyAndIsCreatedOnSave) {
  fs::path file = dir / "fresh.tkl";
  // A name that does not exist opens an empty window titled with that name. Nothing is created
  // until the first save.
  TMyEditWindow *w = EditFile(file.c_str());
  EXPECT_EQ(w->editor->buffer.size(), 0u);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(tv::test::contains("fresh.tkl"));   // the title
  pushText("line\n");
  pushCommand(cmSave);
  run();
  // The empty buffer counts as CR LF, so the Enter typed as "\n" is saved as "\r\n".
  EXPECT_EQ(readFile(file), "line\r\n");   // a new file gets DOS line ends
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

TEST_F(EditorTest, SaveAndSaveAsFollowTheFocusedEditor) {
  // Save and Save as are on only while an editor window exists; destroying the last one turns Save
  // off again.
  EXPECT_FALSE(TView::commandEnabled(cmSave));
  TMyEditWindow *w = window("", 0);
  EXPECT_TRUE(TView::commandEnabled(cmSave));
  EXPECT_TRUE(TView::commandEnabled(cmSaveAs));
  TObject::destroy(w);
  EXPECT_FALSE(TView::commandEnabled(cmSave));
}

// ---- close all and the clipboard window ------------------------------------

TEST_F(EditorTest, CloseAllStopsWhenAQuestionIsCancelled) {
  TMyEditWindow *a = window("a", 0);
  window("b", 0);
  // Only "a" is modified. CloseAll runs as a queued action, so its question reads the queued
  // answers. Esc on the first question stops the whole operation, and a, b and the clipboard all
  // stay.
  a->select();
  a->editor->setModified(true);
  pushAction([] { CloseAll(); });
  pushKey(kbEsc);   // Cancel "Save untitled file?"
  run();
  EXPECT_EQ(windowsOnDesktop(), 3);

  pushAction([] { CloseAll(); });
  // Answering No discards "a". The unmodified "b" closes without a question, and the clipboard is
  // only hidden.
  pushText("n");
  run();
  EXPECT_EQ(windowsOnDesktop(), 1);   // the clipboard, hidden, not closed
  ASSERT_NE(clipbrd, nullptr);
  EXPECT_FALSE(clipbrd->getState(sfVisible));
}

TEST_F(EditorTest, CloseAllHidesTheClipboardAndShowClipBringsItBack) {
  // ShowClip shows and selects the clipboard window. CloseAll hides it rather than closing it, and
  // its own close command hides it again while TEditor::clipboard stays set.
  ShowClip();
  EXPECT_TRUE(clipbrd->getState(sfVisible));
  EXPECT_TRUE(tv::test::contains("Clipboard"));
  window("x", 0);
  CloseAll();
  EXPECT_EQ(windowsOnDesktop(), 1);
  EXPECT_FALSE(clipbrd->getState(sfVisible));
  EXPECT_FALSE(tv::test::contains("Clipboard"));
  ShowClip();
  EXPECT_TRUE(clipbrd->getState(sfVisible));
  EXPECT_TRUE(clipbrd->getState(sfSelected));
  EXPECT_TRUE(tv::test::contains("Clipboard"));
  // Its close icon hides it again.
  pushCommand(cmClose);
  run();
  EXPECT_FALSE(clipbrd->getState(sfVisible));
  EXPECT_NE(TEditor::clipboard, nullptr);
}

// ---- out-of-memory message and the other dialog codes ----------------------

TEST_F(EditorTest, DialogCodesShowTheirMessages) {
  struct Case {
    int code;
    const char *text;
    ushort answer;
    ushort expected;
  };
  const Case cases[] = {
      {edOutOfMemory, "Not enough memory for this operation", kbEnter, cmOK},
      {edSearchFailed, "Search string not found.", kbEnter, cmOK},
      {edSaveUntitled, "Save untitled file?", kbEsc, cmCancel},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    tv::test::reset();
    pushAction([&] { EXPECT_NE(messageBoxText().find(c.text), std::string::npos) << messageBoxText(); });
    pushKey(c.answer);
    // The return is the command that closed the box; Esc on the untitled question gives cmCancel.
    EXPECT_EQ(doEditDialog(c.code), c.expected);
  }
  // Any other code given here yields cmCancel.
  for (int code : {11, 99}) EXPECT_EQ(doEditDialog(code, "name"), cmCancel);
  // File errors name the file and the reason; the operation fails (cmCancel).
  const Case fileErrors[] = {
      {edReadError, "Cannot open /x/a.tkl: Permission denied", kbEnter, cmCancel},
      {edWriteError, "Cannot save /x/a.tkl: Permission denied", kbEnter, cmCancel},
      {edCreateError, "Cannot save /x/a.tkl: Permission denied", kbEsc, cmCancel},
  };
  for (const Case &c : fileErrors) {
    SCOPED_TRACE(c.text);
    tv::test::reset();
    pushAction([&] { EXPECT_TRUE(boxSays(c.text)); });
    pushKey(c.answer);
    // File errors put the file name and the reason into the message. Whether the answer is Enter
    // or Esc, the result is cmCancel, and the box takes only that one key.
    EXPECT_EQ(doEditDialog(c.code, "/x/a.tkl", "Permission denied"), c.expected);
    EXPECT_EQ(tv::test::pending(), 0u);
  }
}

// ---- the editor's menus ----------------------------------------------------

TEST_F(EditorTest, EditorMenusAndStatusLine) {
  TMenuBar *bar = editMenuBar(TProgram::application->getExtent());
  struct Entry {
    const char *name;
    ushort command;
    ushort key;
    const char *shown;
  };
  // Entries with a null name are separators. The last field is the shortcut text shown beside the
  // item; items with no hint must show none.
  const std::vector<std::vector<Entry>> expected = {
      {{"~O~pen", cmEditOpen, kbF3, "F3"}, {"~N~ew", cmEditNew, kbNoKey, ""},
       {"~S~ave", cmSave, kbF2, "F2"}, {"S~a~ve as...", cmSaveAs, kbNoKey, ""},
       {nullptr, 0, 0, ""}, {"~C~hange dir...", cmChangeDir, kbNoKey, ""},
       {"~D~OS shell", cmDosShell, kbNoKey, ""}, {"E~x~it editor", cmMainMenu, kbAltX, "Alt-X"}},
      {{"~U~ndo", cmUndo, kbNoKey, ""}, {nullptr, 0, 0, ""},
       {"Cu~t~", cmCut, kbShiftDel, "Shift-Del"}, {"~C~opy", cmCopy, kbCtrlIns, "Ctrl-Ins"},
       {"~P~aste", cmPaste, kbShiftIns, "Shift-Ins"}, {"~S~how clipboard", cmShowClip, kbNoKey, ""},
       {nullptr, 0, 0, ""}, {"~C~lear", cmClear, kbCtrlDel, "Ctrl-Del"}},
      {{"~F~ind...", cmFind, kbNoKey, ""}, {"~R~eplace...", cmReplace, kbNoKey, ""},
       {"~S~earch again", cmSearchAgain, kbNoKey, ""}},
      {{"~S~ize/move", cmResize, kbCtrlF5, "Ctrl-F5"}, {"~Z~oom", cmZoom, kbF5, "F5"},
       {"~T~ile", cmTile, kbNoKey, ""}, {"C~a~scade", cmCascade, kbNoKey, ""},
       {"~N~ext", cmNext, kbF6, "F6"}, {"~P~revious", cmPrev, kbShiftF6, "Shift-F6"},
       {"~C~lose", cmClose, kbAltF3, "Alt-F3"}, {"C~l~ose all", cmCloseAll, kbNoKey, ""}},
      {{"~S~creen size", cmScreenSize, kbNoKey, ""}},
  };
  const char *titles[] = {"~F~ile", "~E~dit", "~S~earch", "~W~indows", "Se~t~tings"};
  TMenuItem *sub = bar->menu->items;
  // The menu bar, each submenu and the table are walked side by side, so an extra, missing or
  // reordered item fails.
  for (std::size_t m = 0; m < expected.size(); ++m, sub = sub->next) {
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->name, titles[m]);
    TMenuItem *item = sub->subMenu->items;
    for (const Entry &e : expected[m]) {
      ASSERT_NE(item, nullptr) << titles[m];
      if (e.name == nullptr) {
        EXPECT_EQ(item->name, nullptr);
      } else {
        EXPECT_STREQ(item->name, e.name);
        EXPECT_EQ(item->command, e.command) << e.name;
        EXPECT_EQ(item->keyCode, e.key) << e.name;
        EXPECT_STREQ(item->param ? item->param : "", e.shown) << e.name;
      }
      item = item->next;
    }
    // Each submenu must end just where its table row ends, and the bar must have no menu after
    // Settings.
    EXPECT_EQ(item, nullptr) << titles[m];
  }
  EXPECT_EQ(sub, nullptr);
  TObject::destroy(bar);

  TStatusLine *status = editStatusLine(TProgram::application->getExtent());
  // The status line takes the bottom row of the 80 x 25 screen, and its single definition covers
  // every help context from 0 to 0xFFFF.
  EXPECT_EQ(status->getBounds(), TRect(0, 24, 80, 25));
  ASSERT_NE(status->defs, nullptr);
  EXPECT_EQ(status->defs->min, 0);
  EXPECT_EQ(status->defs->max, 0xFFFF);
  struct StatusEntry {
    const char *text;
    ushort key, command;
  };
  const StatusEntry items[] = {{"~F2~ Save", kbF2, cmSave},      {"~F3~ Open", kbF3, cmEditOpen},
                               {"~Alt-F3~ Close", kbAltF3, cmClose}, {"~F5~ Zoom", kbF5, cmZoom},
                               {"~F6~ Next", kbF6, cmNext},      {"~F10~ Menu", kbF10, cmMenu},
                               {nullptr, kbCtrlF5, cmResize}};
  TStatusItem *si = status->defs->items;
  for (const StatusEntry &e : items) {
    ASSERT_NE(si, nullptr);
    if (e.text) EXPECT_STREQ(si->text, e.text);
    else EXPECT_EQ(si->text, nullptr);
    EXPECT_EQ(si->keyCode, e.key);
    EXPECT_EQ(si->command, e.command);
    si = si->next;
  }
  EXPECT_EQ(si, nullptr);
  TObject::destroy(status);
}

// ---- a large file ----------------------------------------------------------

TEST_F(EditorTest, ALargeFileOpensAndScrollsQuickly) {
  fs::path file = dir / "big.txt";
  {
    std::string big;
    // 150000 CR LF records come to about 4 MB. The trailing line end makes the line count 150001.
    for (int i = 0; i < 150000; ++i) big += "record " + std::to_string(i) + " of the big file\r\n";
    writeFile(file, big);   // about 4 MB
  }
  auto start = std::chrono::steady_clock::now();
  TMyEditWindow *w = EditFile(file.c_str());
  // Paging deep into the file, typing, then jumping to the end and back to the start must finish
  // in under ten seconds. After Ctrl-PgUp the cursor is at offset 0, so the 200 x's lead the text.
  for (int i = 0; i < 200; ++i) pushKey(kbPgDn);
  pushText("typed");
  pushKey(kbCtrlPgDn);
  pushKey(kbCtrlPgUp);
  for (int i = 0; i < 200; ++i) pushText("x");
  run();
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 10);
  EXPECT_EQ(w->editor->buffer.lineCount(), 150001u);
  EXPECT_EQ(w->editor->buffer.text().substr(0, 200), std::string(200, 'x'));
}

// ---- saves that fail, saves that keep the owner ------------------------------

TEST_F(EditorTest, AFailedSaveSaysWhyAndKeepsTheWindowModified) {
  // The directory goes away after loading: no temporary file, no file.
  struct Case {
    const char *name;
    std::vector<ushort> commands;   // what the user does
    std::vector<ushort> answers;    // keys for the questions before the error box
    int windowsAfter;               // including the hidden clipboard
  };
  // A window count of 3 is the other window, the failed one and the hidden clipboard. A failed
  // save keeps the window open, whether it came from Save, from Close or from Close all.
  const Case cases[] = {
      {"Save", {cmSave}, {}, 3},
      {"Close, Yes", {cmClose}, {'y'}, 3},
      {"Close all, Yes", {cmCloseAll}, {'y'}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path sub = dir / "gone";
    fs::create_directories(sub);
    const fs::path file = sub / "prog.tkl";
    writeFile(file, "old\n");
    // The unmodified window is opened first, so the file's window is the one on top.
    TMyEditWindow *other = window("other", 0);   // unmodified: Close all asks it nothing
    TMyEditWindow *w = EditFile(file.c_str());
    ASSERT_NE(w, nullptr);
    pushText("new ");
    // The typing is handled while the directory still exists, so the load and the edit succeed and
    // only the save meets the missing directory.
    run();
    // With the directory gone the save can create neither a temporary file nor the file itself.
    // The message must carry the system's reason text for a missing path.
    fs::remove_all(sub);
    for (ushort command : c.commands) {
      if (command == cmCloseAll) pushAction([] { CloseAll(); });
      else pushCommand(command);
    }
    for (ushort key : c.answers) pushKey(key);
    const std::string expected = "Cannot save " + file.string() + ": No such file or directory";
    pushAction([expected] { EXPECT_TRUE(boxSays(expected)); });
    pushKey(kbEnter);
    run();
    EXPECT_EQ(windowsOnDesktop(), c.windowsAfter);
    EXPECT_TRUE(w->editor->isModified());
    // The failed save must not create the directory again.
    EXPECT_FALSE(fs::exists(sub));
    // Destroying the windows directly skips the question a modified window would otherwise ask.
    TObject::destroy(w);
    TObject::destroy(other);
  }
}

TEST_F(EditorTest, SavingAnotherUsersFileKeepsItsOwnerGroupAndMode) {
  // Giving the file to the "nobody" account needs root; any other user skips.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const struct passwd *nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const fs::path file = dir / "colleague.tkl";
  writeFile(file, "v1\n");
  ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  TMyEditWindow *w = EditFile(file.c_str());
  pushText("v2 ");
  pushCommand(cmSave);
  run();
  EXPECT_FALSE(w->editor->isModified());
  EXPECT_EQ(readFile(file), "v2 v1\n");
  // After saving as root, the file must still belong to nobody's user and group with mode 0664.
  // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_gid, nobody->pw_gid);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(readFile(dir / "colleague.bak"), "v1\n");
}

}  // namespace
