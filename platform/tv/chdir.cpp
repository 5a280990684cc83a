// The change-directory dialog and its directory tree.
#include <unistd.h>
#include <strings.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include "tv/chdir.h"
#include "tv/detail.h"
#include "tv/history.h"
#include "tv/msgbox.h"

namespace fs = std::filesystem;

using tv::detail::normalisePath;
static std::string currentDir() { return tv::detail::currentDirectory(); }

// ---- TDirListBox

TDirListBox::TDirListBox(const TRect &bounds, TScrollBar *aScrollBar) : TListBox(bounds, 1, aScrollBar) {}

// The list shows the root, then each ancestor indented two spaces per level, then the sorted
// subdirectories one level deeper; paths holds the full path at the same index. For example,
// "/usr/lib" gives "/", "  usr" and "    lib", with cur 2, and subdirectories indented six spaces.
void TDirListBox::newDirectory(const char *aDir) {
  dir = normalisePath(aDir ? aDir : "/");
  paths.clear();
  std::vector<std::string> names;
  // the ancestors, each one level deeper
  paths.push_back("/");
  names.push_back("/");
  std::string acc;
  int level = 1;
  size_t i = 1;
  // Scanning starts after the leading character; for "/" the loop never runs, so cur is 0 and
  // subdirectories sit at level 1.
  while (i < dir.size()) {
    size_t j = dir.find('/', i);
    if (j == std::string::npos) j = dir.size();
    std::string part = dir.substr(i, j - i);
    acc += "/" + part;
    paths.push_back(acc);
    names.push_back(std::string(static_cast<size_t>(level) * 2, ' ') + part);
    ++level;
    i = j + 1;
  }
  cur = static_cast<int>(paths.size()) - 1;
  // the subdirectories of the current one
  std::vector<std::string> subs;
  std::error_code ec;
  // A listing error ends the scan quietly. Names starting with a dot, and entries whose type
  // cannot be read, are left out.
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.' && it->is_directory(ec2)) subs.push_back(name);
  }
  // The subdirectories are sorted without regard to case.
  std::sort(subs.begin(), subs.end(),
            [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  for (auto &s : subs) {
    // This avoids a double slash under the root.
    paths.push_back(dir == "/" ? "/" + s : dir + "/" + s);
    names.push_back(std::string(static_cast<size_t>(level) * 2, ' ') + s);
  }
  newList(std::move(names));
  focusItem(cur);
  drawView();
}

std::string TDirListBox::pathOf(int item) const {
  // An index outside the list falls back to the tree's current directory.
  if (item < 0 || item >= static_cast<int>(paths.size())) return dir;
  return paths[item];
}

void TDirListBox::getText(char *dest, int item, int maxLen) { TListBox::getText(dest, item, maxLen); }

// The highlighted row is the current directory, not the focused one.
bool TDirListBox::isSelected(int item) { return item == cur; }

// The entry is focused and cmChangeDirButton is queued; the dialog then rebuilds the tree around
// that entry.
void TDirListBox::selectItem(int item) {
  TEvent e;
  e.what = evCommand;
  e.message.command = cmChangeDirButton;
  e.message.infoPtr = nullptr;
  focused = item;
  putEvent(e);
}

// ---- TChDirDialog

TChDirDialog::TChDirDialog(ushort aOptions, ushort histId)
    : TWindowInit(&TChDirDialog::initFrame), TDialog(TRect(16, 2, 64, 20), "Change Directory") {
  options |= ofCentered;
  dirInput = new TInputLine(TRect(3, 3, 30, 4), tvMaxPath);
  insert(dirInput);
  insert(new TLabel(TRect(2, 2, 17, 3), "Directory ~n~ame", dirInput));
  insert(new THistory(TRect(30, 3, 33, 4), dirInput, histId));
  auto *sb = new TScrollBar(TRect(32, 6, 33, 16));
  insert(sb);
  dirList = new TDirListBox(TRect(3, 6, 32, 16), sb);
  insert(dirList);
  insert(new TLabel(TRect(2, 5, 17, 6), "Directory ~t~ree", dirList));
  okButton = new TButton(TRect(35, 6, 45, 8), "O~K~", cmOK, bfDefault);
  insert(okButton);
  chDirButton = new TButton(TRect(35, 9, 45, 11), "~C~hdir", cmChangeDirButton, bfNormal);
  insert(chDirButton);
  insert(new TButton(TRect(35, 12, 45, 14), "~R~evert", cmRevert, bfNormal));
  if (aOptions & cdHelpButton) insert(new TButton(TRect(35, 15, 45, 17), "Help", cmHelp, bfNormal));
  // startDir, kept for Revert, is loaded here unless cdNoLoadDir is given.
  if (!(aOptions & cdNoLoadDir)) setUpDialog();
  selectNext(false);
}

void TChDirDialog::shutDown() {
  // The pointers are cleared before the group shuts down; the broadcast branch of handleEvent
  // checks dirList and chDirButton for null.
  dirInput = nullptr;
  dirList = nullptr;
  okButton = chDirButton = nullptr;
  TDialog::shutDown();
}

static void setInput(TInputLine *line, const std::string &s) {
  // At most maxLen-1 bytes are copied, leaving room for the terminator, so longer paths are cut
  // short.
  size_t n = std::min(s.size(), static_cast<size_t>(line->maxLen - 1));
  std::memcpy(line->data, s.data(), n);
  line->data[n] = 0;
  line->selectAll(false);
  line->drawView();
}

void TChDirDialog::setUpDialog() {
  startDir = currentDir();
  if (dirList) dirList->newDirectory(startDir.c_str());
  if (dirInput) setInput(dirInput, startDir);
}

void TChDirDialog::handleEvent(TEvent &event) {
  TDialog::handleEvent(event);
  if (event.what == evCommand) {
    std::string target;
    switch (event.message.command) {
      case cmRevert:
        target = startDir;
        break;
      case cmChangeDirButton:
        target = dirList->pathOf(dirList->focused);
        break;
      default:
        return;
    }
    // Revert and Chdir both rebuild the tree, copy its normalised directory into the input line
    // and focus the tree. Other commands go back unchanged to the dialog.
    dirList->newDirectory(target.c_str());
    setInput(dirInput, dirList->dir);
    dirList->select();
    clearEvent(event);
  } else if (event.what == evBroadcast && dirList && chDirButton && event.message.infoPtr == dirList) {
    // Enter in the tree changes into the focused entry
    if (event.message.command == cmReceivedFocus) chDirButton->makeDefault(true);
    if (event.message.command == cmReleasedFocus) chDirButton->makeDefault(false);
  }
}

bool TChDirDialog::valid(ushort command) {
  // Only cmOK is checked. The input is trimmed of spaces; an empty input means the tree's
  // directory. A relative name is joined to the tree's directory, so " lib " under "/usr" becomes
  // "/usr/lib".
  if (command != cmOK) return true;
  std::string path(dirInput ? dirInput->data : "");
  size_t a = path.find_first_not_of(' ');
  path = a == std::string::npos ? std::string() : path.substr(a, path.find_last_not_of(' ') - a + 1);
  if (path.empty()) path = dirList ? dirList->dir : currentDir();
  if (path[0] != '/') path = (dirList ? dirList->dir : currentDir()) + "/" + path;
  path = normalisePath(path);
  // The process really changes directory here; a failure shows a message and keeps the dialog
  // open.
  if (::chdir(path.c_str()) != 0) {
    messageBox("Invalid directory", mfError | mfOKButton);
    return false;
  }
  return true;
}
