// The file dialog: name line, sorted file list, info pane, buttons.
#include <strings.h>
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include "tv/detail.h"
#include "tv/filedialog.h"
#include "tv/group.h"
#include "tv/history.h"
#include "tv/msgbox.h"

namespace fs = std::filesystem;
using namespace tv::detail;

// ---- names and patterns

bool isWild(const char *s) { return s && std::strpbrk(s, "*?") != nullptr; }

// Matching backtracks only to the most recent '*'. For example, with "*.S2?" and "A.S2": '*' sets
// mark at 'A'. '.' fails against 'A', so the star takes 'A' and matching resumes at '.'. Then
// ".S2" matches, the name ends, and the trailing '?' is skipped, giving true.
bool wildcardMatch(const char *pattern, const char *name) {
  // iterative * and ? matching, case-insensitive; "*.*" also matches names
  // without a dot, as it did on DOS
  if (std::strcmp(pattern, "*.*") == 0) return true;
  // star is the last '*' seen in the pattern. mark is the name position that star's match
  // currently stops before.
  const char *p = pattern, *n = name, *star = nullptr, *mark = nullptr;
  while (*n) {
    if (*p == '?') {
      ++p;
      ++n;
    } else if (*p == '*') {
      star = p++;
      mark = n;
    } else if (std::tolower(static_cast<unsigned char>(*p)) == std::tolower(static_cast<unsigned char>(*n))) {
      ++p;
      ++n;
    } else if (star) {
      // On a mismatch after a star, the star absorbs one more name character and the rest of the
      // pattern is retried from there.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  // as on DOS, a '?' left over at the end of the name matches nothing, so
  // "*.S2?" lists A.S2 as well as A.S2X
  while (*p == '*' || *p == '?') ++p;
  // Only a pattern used up apart from trailing wildcards matches.
  return *p == 0;
}

namespace {

// Directory strings here always end in '/', so a file name can be appended directly.
std::string currentDir() {
  std::string d = currentDirectory();
  if (d.back() != '/') d += '/';
  return d;
}

std::string normalise(const std::string &path) { return normalisePath(path); }

// Strips only blanks and tabs from both ends. An all-blank or null input gives an empty string.
std::string trim(const char *s) {
  std::string t(s ? s : "");
  size_t a = t.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = t.find_last_not_of(" \t");
  return t.substr(a, b - a + 1);
}

bool isDirectory(const std::string &p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// dir keeps its trailing slash. For example, "a/b" gives "a/" and "b", "/x" gives "/" and "x", and
// a name without '/' gives an empty dir.
void splitPath(const std::string &path, std::string &dir, std::string &name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir.clear();
    name = path;
  } else {
    dir = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
}

// Rejects control characters, paths of tvMaxPath or more, and names that are empty, "." or ".." or
// longer than 255 bytes. The containing directory must exist, with an empty dir part checked as
// "/".
bool validFileName(const std::string &path) {
  if (path.empty() || path.size() >= static_cast<size_t>(tvMaxPath)) return false;
  for (unsigned char c : path)
    if (c < 0x20) return false;
  std::string dir, name;
  splitPath(path, dir, name);
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  return isDirectory(dir.empty() ? "/" : dir);
}

// Truncates to tvMaxPath - 1 bytes and always terminates.
void copyOut(char *dest, const std::string &s) {
  size_t n = std::min(s.size(), static_cast<size_t>(tvMaxPath - 1));
  std::memcpy(dest, s.data(), n);
  dest[n] = 0;
}

}  // namespace

// ---- TFileInputLine

TFileInputLine::TFileInputLine(const TRect &bounds, uint aMaxLen) : TInputLine(bounds, aMaxLen) {
  // Broadcasts are needed to hear cmFileFocused from the file list.
  eventMask |= evBroadcast;
}

void TFileInputLine::handleEvent(TEvent &event) {
  TInputLine::handleEvent(event);
  if (event.what == evBroadcast && event.message.command == cmFileFocused && !(state & sfSelected)) {
    auto *rec = static_cast<const TSearchRec *>(event.message.infoPtr);
    if (!rec) return;
    auto *d = dynamic_cast<TFileDialog *>(owner);
    std::string wild = d ? d->wildCard : "*";
    // The empty record sent for an empty listing puts the bare wildcard back.
    std::string text = rec->name.empty() ? wild : rec->name;   // empty list: the wildcard
    if (rec->directory) text += "/" + wild;
    size_t n = std::min(text.size(), static_cast<size_t>(maxLen - 1));
    std::memcpy(data, text.data(), n);
    data[n] = 0;
    // Cursor, selection and scroll go back to the start of the new text.
    curPos = selStart = selEnd = firstPos = 0;
    drawView();
  }
}

// ---- TFileList

TFileList::TFileList(const TRect &bounds, TScrollBar *aScrollBar) : TSortedListBox(bounds, 2, aScrollBar) {}

// Returns nullptr for an out-of-range index, so the callers skip their broadcast.
const TSearchRec *TFileList::entry(int item) const {
  if (item < 0 || item >= static_cast<int>(list.size())) return nullptr;
  return &list[item];
}

// The broadcast lets the input line and the info pane follow the focused entry.
void TFileList::focusItem(int item) {
  TSortedListBox::focusItem(item);
  if (const TSearchRec *e = entry(item)) message(owner, evBroadcast, cmFileFocused, const_cast<TSearchRec *>(e));
}

// Selecting (Enter or double click) is only announced here; the dialog turns it into cmDefault.
void TFileList::selectItem(int item) {
  if (const TSearchRec *e = entry(item))
    message(owner, evBroadcast, cmFileDoubleClicked, const_cast<TSearchRec *>(e));
}

// Directories are shown with a trailing '/'.
void TFileList::getText(char *dest, int item, int maxLen) {
  const TSearchRec *e = entry(item);
  std::string s = e ? e->name + (e->directory ? "/" : "") : "";
  std::strncpy(dest, s.c_str(), static_cast<size_t>(maxLen));
  dest[maxLen] = 0;
}

void TFileList::handleEvent(TEvent &event) { TSortedListBox::handleEvent(event); }

// Directories are listed whatever the wildcard; files must match it. Dot names appear only when
// the wildcard itself starts with '.'. The final order is the sorted files followed by "..",
// unless at "/", and then the sorted directories.
void TFileList::readDirectory(const char *dir, const char *wild) {
  directory = dir ? dir : "/";
  if (directory.empty() || directory.back() != '/') directory += '/';
  wildCard = wild ? wild : "*";
  bool showHidden = !wildCard.empty() && wildCard[0] == '.';
  std::vector<TSearchRec> files, dirs;
  std::error_code ec;
  for (fs::directory_iterator it(directory, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    TSearchRec r;
    r.name = it->path().filename().string();
    bool hidden = !r.name.empty() && r.name[0] == '.';
    std::error_code ec2;
    r.directory = it->is_directory(ec2);
    if (r.directory) {
      if (!hidden || showHidden) dirs.push_back(r);
      continue;
    }
    if ((hidden && !showHidden) || !wildcardMatch(wildCard.c_str(), r.name.c_str())) continue;
    // A size that cannot be read shows as 0.
    r.size = static_cast<long long>(it->file_size(ec2));
    if (ec2) r.size = 0;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) == 0) r.time = st.st_mtime;
    files.push_back(r);
  }
  // Case-insensitive order with a case-sensitive tie-break, so "A" and "a" always come out in one
  // order: "A" first.
  auto byName = [](const TSearchRec &a, const TSearchRec &b) {
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  };
  std::sort(files.begin(), files.end(), byName);
  std::sort(dirs.begin(), dirs.end(), byName);
  if (directory != "/") {
    TSearchRec up;
    up.name = "..";
    up.directory = true;
    dirs.insert(dirs.begin(), up);
  }
  // list and the names handed to TListBox share one order, so item i in the box is list[i] for
  // entry().
  list = std::move(files);
  list.insert(list.end(), dirs.begin(), dirs.end());
  std::vector<std::string> names;
  for (auto &r : list) names.push_back(r.name + (r.directory ? "/" : ""));
  TListBox::newList(std::move(names));   // keeps our order: files, then directories
  // An empty directory still broadcasts an empty record, so the input line falls back to the
  // wildcard and the info pane clears.
  if (list.empty()) {
    static TSearchRec none;
    message(owner, evBroadcast, cmFileFocused, &none);
  }
}

void TFileList::readDirectory(const char *wild) {
  std::string w = wild ? wild : "*";
  std::string dir, name;
  splitPath(w, dir, name);
  if (dir.empty()) dir = currentDir();
  else if (dir[0] != '/') dir = currentDir() + dir;
  readDirectory((normalise(dir) + "/").c_str(), name.empty() ? "*" : name.c_str());
}

// ---- TFileInfoPane

TFileInfoPane::TFileInfoPane(const TRect &bounds) : TView(bounds) { eventMask |= evBroadcast; }

TPalette &TFileInfoPane::getPalette() const {
  static TPalette p("\x1E", 1);
  return p;
}

// Row 0 shows directory plus wildcard, cut from the left to "..." plus the last size.x - 5
// characters when too wide. Row 1 shows the focused name with its size and time, or "Directory".
// Any further rows are blank.
void TFileInfoPane::draw() {
  ushort color = getColor(1);
  TDrawBuffer b;
  auto *d = dynamic_cast<TFileDialog *>(owner);
  std::string path = d ? d->directory + d->wildCard : "";
  if (static_cast<int>(path.size()) > size.x - 2 && size.x > 5)
    path = "..." + path.substr(path.size() - static_cast<size_t>(size.x - 5));
  b.moveChar(0, ' ', static_cast<uchar>(color), size.x);
  b.moveStr(1, path.c_str(), static_cast<uchar>(color));
  writeLine(0, 0, size.x, 1, b);
  b.moveChar(0, ' ', static_cast<uchar>(color), size.x);
  if (!file_block.name.empty()) {
    b.moveStr(1, file_block.name.c_str(), static_cast<uchar>(color));
    char info[64];
    if (file_block.directory) {
      std::snprintf(info, sizeof info, "Directory");
    } else {
      std::time_t t = static_cast<std::time_t>(file_block.time);
      std::tm tm {};
      localtime_r(&t, &tm);
      char date[32];
      std::strftime(date, sizeof date, "%b %d, %Y  %H:%M", &tm);
      std::snprintf(info, sizeof info, "%10lld  %s", file_block.size, date);
    }
    // The info is right-aligned to end before the last column and is dropped when it would reach
    // the name.
    int x = size.x - 1 - static_cast<int>(std::strlen(info));
    if (x > static_cast<int>(file_block.name.size()) + 1) b.moveStr(x, info, static_cast<uchar>(color));
  }
  writeLine(0, 1, size.x, 1, b);
  if (size.y > 2) {
    b.moveChar(0, ' ', static_cast<uchar>(color), size.x);
    writeLine(0, 2, size.x, size.y - 2, b);
  }
}

// A null record clears the pane.
void TFileInfoPane::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  if (event.what == evBroadcast && event.message.command == cmFileFocused) {
    if (auto *r = static_cast<const TSearchRec *>(event.message.infoPtr))
      file_block = *r;
    else
      file_block = TSearchRec();
    drawView();
  }
}

// ---- TFileDialog

TFileDialog::TFileDialog(const char *aWildCard, const char *aTitle, const char *inputName,
                         ushort aOptions, uchar histId)
    : TWindowInit(&TFileDialog::initFrame), TDialog(TRect(15, 1, 64, 20), aTitle) {
  options |= ofCentered;
  // a wildcard with a directory part starts there
  std::string w = aWildCard && *aWildCard ? aWildCard : "*";
  std::string dir, name;
  splitPath(w, dir, name);
  if (name.empty()) name = "*";
  copyOut(wildCard, name);
  // directory always ends in '/'. Normalising the root and appending '/' gives "//", which is
  // folded back to "/".
  directory = dir.empty() ? currentDir() : normalise(dir[0] == '/' ? dir : currentDir() + dir) + "/";
  if (directory == "//") directory = "/";

  fileName = new TFileInputLine(TRect(3, 3, 31, 4), tvMaxPath);
  copyOut(fileName->data, wildCard);
  insert(fileName);
  insert(new TLabel(TRect(2, 2, 3 + cstrlen(inputName ? inputName : ""), 3), inputName, fileName));
  insert(new THistory(TRect(31, 3, 34, 4), fileName, histId));
  auto *sb = new TScrollBar(TRect(3, 14, 34, 15));
  insert(sb);
  insert(fileList = new TFileList(TRect(3, 6, 34, 14), sb));
  insert(new TLabel(TRect(2, 5, 8, 6), "~F~iles", fileList));

  // The first button inserted is the default and each later one sits three rows lower. Cancel is
  // always present.
  ushort opt = bfDefault;
  TRect r(35, 3, 46, 5);
  auto addButton = [&](const char *text, ushort command, bool chosen) {
    if (!chosen) return;
    insert(new TButton(r, text, command, opt));
    opt = bfNormal;
    r.a.y += 3;
    r.b.y += 3;
  };
  addButton("~O~pen", cmFileOpen, aOptions & fdOpenButton);
  addButton("O~K~", cmFileOpen, aOptions & fdOKButton);
  addButton("~R~eplace", cmFileReplace, aOptions & fdReplaceButton);
  addButton("~C~lear", cmFileClear, aOptions & fdClearButton);
  addButton("Cancel", cmCancel, true);
  addButton("Help", cmHelp, aOptions & fdHelpButton);
  insert(new TFileInfoPane(TRect(1, 16, 48, 18)));
  selectNext(false);
  // With fdNoLoadDir the list stays empty until setData or valid reads a directory.
  if (!(aOptions & fdNoLoadDir)) readDirectory();
}

TFileDialog::~TFileDialog() = default;

// The pointers are cleared so getFileName and setData don't reach the destroyed subviews.
void TFileDialog::shutDown() {
  fileName = nullptr;
  fileList = nullptr;
  TDialog::shutDown();
}

void TFileDialog::readDirectory() {
  if (fileList) fileList->readDirectory(directory.c_str(), wildCard);
}

// The data record is a tvMaxPath char buffer that receives the full resolved path.
ushort TFileDialog::dataSize() { return tvMaxPath; }

void TFileDialog::getData(void *rec) {
  if (rec) getFileName(static_cast<char *>(rec));
}

// A wildcard name is applied at once through valid(cmFileInit), which rereads the list with it;
// the input line then keeps the focus.
void TFileDialog::setData(void *rec) {
  if (!rec || !fileName) return;
  fileName->setData(rec);   // copies up to the string's end
  if (isWild(fileName->data)) {
    valid(cmFileInit);
    fileName->select();
  }
}

// The name is resolved in order: trimmed (empty means the wildcard), "~" expanded from HOME, a
// relative name joined to directory, then normalised.
void TFileDialog::getFileName(char *s) {
  std::string name = trim(fileName ? fileName->data : "");
  if (name.empty()) name = wildCard;
  if (name == "~" || name.rfind("~/", 0) == 0) {
    const char *home = std::getenv("HOME");
    if (home) name = std::string(home) + name.substr(1);
  }
  // A trailing slash marks a directory name, which must not get the wildcard's extension.
  bool trailingSlash = name.size() > 1 && name.back() == '/';
  std::string path = normalise(name[0] == '/' ? name : directory + name);
  // A name without extension gets the wildcard's extension (*.TKL: "prog"
  // becomes "prog.TKL") unless a file or directory of that name exists.
  if (!trailingSlash && !isWild(path.c_str()) && !isDirectory(path)) {
    std::string dir, base;
    splitPath(path, dir, base);
    const char *dot = std::strrchr(wildCard, '.');
    std::error_code ec;
    // Only a concrete extension is added: "*.TKL" turns "prog" into "prog.TKL", while "*" or "*.*"
    // adds nothing.
    if (base.find('.') == std::string::npos && dot && dot[1] && !isWild(dot + 1) && !fs::exists(path, ec))
      path += dot;
  }
  copyOut(s, path);
}

bool TFileDialog::checkDirectory(const char *path) {
  if (isDirectory(path)) return true;
  messageBox("Invalid drive or directory", mfError | mfOKButton);
  if (fileName) fileName->select();
  return false;
}

void TFileDialog::handleEvent(TEvent &event) {
  TDialog::handleEvent(event);
  if (event.what == evCommand) {
    switch (event.message.command) {
      // These commands close the dialog with their own code as its result.
      case cmFileOpen:
      case cmFileReplace:
      case cmFileClear:
        endModal(event.message.command);
        clearEvent(event);
        break;
      default:
        break;
    }
  } else if (event.what == evBroadcast && event.message.command == cmFileDoubleClicked) {
    // as Enter: the default button takes the focused entry
    repost(this, event, evBroadcast, cmDefault);
  }
}

// Cancel and Clear pass without a name. A wildcard or a directory name moves the list there and
// returns false, so the dialog stays open. Only an acceptable file name lets it close.
bool TFileDialog::valid(ushort command) {
  if (command == cmValid || command == cmCancel || command == cmFileClear) return true;
  if (command == cmReleasedFocus) return TDialog::valid(command);
  if (!TDialog::valid(command)) return false;
  char name[tvMaxPath];
  getFileName(name);
  if (isWild(name)) {
    std::string dir, pattern;
    splitPath(name, dir, pattern);
    if (!checkDirectory(dir.c_str())) return false;
    directory = dir;
    copyOut(wildCard, pattern);
    // Under cmFileInit the focus stays on the input line; otherwise it moves to the refreshed
    // list.
    if (command != cmFileInit && fileList) fileList->select();
    readDirectory();
    drawView();
    return false;
  }
  if (isDirectory(name)) {
    directory = std::string(name);
    if (directory.back() != '/') directory += '/';
    if (command != cmFileInit && fileList) fileList->select();
    readDirectory();
    drawView();
    return false;
  }
  if (validFileName(name)) return true;
  messageBox("Invalid file name.", mfError | mfOKButton);
  if (fileName) fileName->select();
  return false;
}
