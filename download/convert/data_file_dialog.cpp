/*
 * Builds the data-file selection dialog on a file dialog. The constructor removes every inherited
 * control except the frame, resizes and centres the window, then inserts its own name line, ID
 * line, list, buttons and info pane, and reads the current directory. SetID swaps the ID line for
 * a new one at the same Tab position, relinks its label and keeps the focus.
 */
#include "convert/data_file_dialog.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "tv/app.h"
#include "tv/history.h"

namespace {

constexpr int kWidth = 49, kHeight = 22;
// SetID reuses these bounds, so each replacement line lands exactly where the old one stood.
const TRect kIdRect(3, 6, 34, 7);

TInputLine *NewIdLine(char id) {
  auto *line = new TInputLine(kIdRect, 2);
  char text[2] = {id, '\0'};
  line->setData(text);
  return line;
}

}  // namespace

TDataFileDialog::TDataFileDialog()
    : TFileDialog("*.DAT", "Select data files", "File to select", 0, 1) {
  // Take out everything the file dialog put in, except the window frame.
  std::vector<TView *> controls;
  // The views form a ring reached through last->next. They are collected first, because destroying
  // them during the walk would break the links being followed.
  if (TView *p = last) {
    do {
      p = p->next;
      if (p != frame) controls.push_back(p);
    } while (p != last);
  }
  for (TView *p : controls) TObject::destroy(p);
  // These members pointed at views just destroyed; the new ones are assigned below.
  fileName = nullptr;
  fileList = nullptr;

  growTo(kWidth, kHeight);
  if (frame && frame->size != size) frame->setBounds(getExtent());
  options |= ofCentered;
  if (TProgram::deskTop)
    moveTo((TProgram::deskTop->size.x - kWidth) / 2, (TProgram::deskTop->size.y - kHeight) / 2);

  fileName = new TFileInputLine(TRect(3, 3, 31, 4), 80);
  char wild[] = "*.DAT";
  fileName->setData(wild);
  insert(fileName);
  insert(new TLabel(TRect(2, 2, 17, 3), "File to select", fileName));
  insert(new THistory(TRect(31, 3, 34, 4), fileName, 1));
  fileID = NewIdLine('A');
  insert(fileID);
  insert(new TLabel(TRect(2, 5, 17, 6), "File ID", fileID));
  auto *bar = new TScrollBar(TRect(3, 17, 34, 18));
  insert(bar);
  fileList = new TFileList(TRect(3, 9, 34, 17), bar);
  insert(fileList);
  insert(new TLabel(TRect(2, 8, 8, 9), "Files", fileList));
  insert(new TButton(TRect(35, 3, 46, 5), "Insert", cmOK, bfDefault));
  insert(new TButton(TRect(35, 6, 46, 8), "OK", cmFileClear, bfNormal));
  insert(new TButton(TRect(35, 9, 46, 11), "Cancel", cmCancel, bfNormal));
  insert(new TFileInfoPane(TRect(1, 19, 48, 21)));
  selectNext(false);

  // The mask and directory are set by hand so that readDirectory lists *.DAT in the current
  // working directory. A '/' is appended when the path lacks one.
  std::snprintf(wildCard, sizeof wildCard, "%s", "*.DAT");
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  directory = cwd;
  readDirectory();
}

TDataFileDialog::~TDataFileDialog() = default;

void TDataFileDialog::SetID(char id) {
  TView *const had = current;
  TInputLine *const old = fileID;
  TInputLine *const line = NewIdLine(id);
  // Same place in the Tab order as the line it replaces, and its label follows.
  insertBefore(line, old);
  if (TView *p = last) {
    do {
      p = p->next;
      if (auto *label = dynamic_cast<TLabel *>(p); label && label->link == old) label->link = line;
    } while (p != last);
  }
  TObject::destroy(old);
  fileID = line;
  // When the focus was on the destroyed line (had == old), it moves to its replacement.
  if (had) (had == old ? line : had)->select();
}
