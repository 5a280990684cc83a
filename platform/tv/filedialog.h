// The file dialog and its parts.  Paths are Linux paths.
#pragma once
#include <string>
#include <vector>
#include "tv/controls.h"
#include "tv/scroll.h"
#include "tv/window.h"

// One directory entry of the file list.
struct TSearchRec {
  std::string name;          // without directory; ".." for the parent
  bool directory = false;
  long long size = 0;
  long long time = 0;        // modification time, seconds since the epoch
};

// The file-name line; shows the focused list entry (cmFileFocused broadcast).
class TFileInputLine : public TInputLine {
public:
  TFileInputLine(const TRect &bounds, uint aMaxLen);
  void handleEvent(TEvent &event) override;
};

// Files matching the wildcard (case-insensitive, as DOS did), then the
// subdirectories and ".." (shown with a trailing '/').  Enter or a double click
// on a directory enters it; on a file it presses the dialog's default button.
class TFileList : public TSortedListBox {
public:
  TFileList(const TRect &bounds, TScrollBar *aScrollBar);
  void focusItem(int item) override;         // broadcasts cmFileFocused
  void selectItem(int item) override;        // broadcasts cmFileDoubleClicked
  void getText(char *dest, int item, int maxLen) override;
  void handleEvent(TEvent &event) override;
  // Reads dir (absolute, ending in '/') for the wildcard.
  void readDirectory(const char *dir, const char *wildCard);
  // Reads a path with a wildcard in its last element ("/tmp/*.s2", "*.S2").
  void readDirectory(const char *wildCard);
  const TSearchRec *entry(int item) const;

  std::vector<TSearchRec> list;
  std::string directory;   // the directory read, with trailing '/'
  std::string wildCard;    // the pattern used
};

// Shows the directory and wildcard, and the focused entry's name, size, date.
class TFileInfoPane : public TView {
public:
  explicit TFileInfoPane(const TRect &bounds);
  void draw() override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;

  TSearchRec file_block;
};

// True if name matches the DOS-style pattern (* and ?, case-insensitive).
bool wildcardMatch(const char *pattern, const char *name);
// True if s contains a '*' or '?'.
bool isWild(const char *s);

// The file dialog.  49x19, centred: name line with history, file list, info
// pane and the buttons chosen by aOptions (fdOKButton "O~K~" cmFileOpen as
// default, fdOpenButton "~O~pen", fdReplaceButton "~R~eplace", fdClearButton
// "~C~lear", always "Cancel", fdHelpButton "Help").
// valid(): a wildcard or a directory in the name line re-reads the list and
// keeps the dialog open; an invalid name shows "Invalid file name." and keeps
// it open; otherwise the dialog ends with the button's command.
// cmFileClear ends it with cmFileClear.
class TFileDialog : public TDialog {
public:
  TFileDialog(const char *aWildCard, const char *aTitle, const char *inputName, ushort aOptions,
              uchar histId);
  ~TFileDialog() override;
  ushort dataSize() override;            // tvMaxPath
  void getData(void *rec) override;      // the full path, zero-terminated
  void setData(void *rec) override;      // a name, a wildcard or a path
  void getFileName(char *s);             // the full path (tvMaxPath bytes)
  void handleEvent(TEvent &event) override;
  bool valid(ushort command) override;
  void shutDown() override;
  // Re-reads the list for the current directory and wildCard.
  void readDirectory();

  TFileInputLine *fileName = nullptr;
  TFileList *fileList = nullptr;
  char wildCard[tvMaxPath];
  std::string directory;   // absolute, with trailing '/'

protected:
  bool checkDirectory(const char *path);
};
