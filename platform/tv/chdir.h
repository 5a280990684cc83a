// The change-directory dialog.
#pragma once
#include <string>
#include <vector>
#include "tv/controls.h"
#include "tv/scroll.h"
#include "tv/window.h"

// The directory tree: the ancestors of the current directory (indented) and its
// subdirectories.  Enter or a double click makes the entry the current one.
class TDirListBox : public TListBox {
public:
  TDirListBox(const TRect &bounds, TScrollBar *aScrollBar);
  void getText(char *dest, int item, int maxLen) override;
  bool isSelected(int item) override;
  void selectItem(int item) override;
  void newDirectory(const char *dir);   // absolute path
  std::string pathOf(int item) const;   // absolute path of an entry

  std::string dir;
  int cur = 0;   // index of the current directory in the tree
  std::vector<std::string> paths;
};

// "Change Directory": "Directory ~n~ame" line with history, "Directory ~t~ree"
// list, buttons "O~K~" (cmOK, default), "~C~hdir" (cmChangeDirButton),
// "~R~evert" (cmRevert).  On OK the process's current directory is changed to
// the directory in the name line; an invalid one shows "Invalid directory"
// and keeps the dialog open.
class TChDirDialog : public TDialog {
public:
  TChDirDialog(ushort aOptions, ushort histId);
  ushort dataSize() override { return 0; }
  void getData(void *) override {}
  void setData(void *) override {}
  void handleEvent(TEvent &event) override;
  bool valid(ushort command) override;
  void shutDown() override;

  TInputLine *dirInput = nullptr;
  TDirListBox *dirList = nullptr;
  TButton *okButton = nullptr;
  TButton *chDirButton = nullptr;

protected:
  void setUpDialog();
  std::string startDir;
};
