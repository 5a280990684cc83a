// TFileEditor: loading and saving. The bytes on disk are the buffer's bytes,
// so line ends come back as they were read. A save writes a temporary file
// beside the target and renames it over, so a failed write (a full disk)
// leaves the old file intact.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "dos/paths.h"
#include "tv/editor.h"

namespace {

class UniqueFd {
public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_;
};

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Absolute Linux form of a name typed or chosen by the user.
std::string expandName(const char *name) {
  std::string path = dos::has_drive_prefix(name) ? dos::to_linux_path(name) : std::string(name);
  if (!path.empty() && path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) {
      std::string dir = cwd;
      if (dir.empty() || dir.back() != '/') dir += '/';
      path = dir + path;
    }
  }
  return path;
}

void copyName(char *dest, const std::string &src) {
  std::size_t n = std::min(src.size(), static_cast<std::size_t>(tvMaxPath - 1));
  std::memcpy(dest, src.data(), n);
  dest[n] = '\0';
}

// "dir/name.ext" -> "dir/name.bak"; a name without extension gets ".bak".
std::string backupName(const std::string &path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return path + ".bak";
  return path.substr(0, dot) + ".bak";
}

}  // namespace

TFileEditor::TFileEditor(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar,
                         TIndicator *aIndicator, const char *aFileName)
    : TEditor(bounds, aHScrollBar, aVScrollBar, aIndicator) {
  fileName[0] = '\0';
  if (aFileName && *aFileName) {
    copyName(fileName, expandName(aFileName));
    isValid = loadFile();
  }
}

bool TFileEditor::loadFile() {
  UniqueFd fd(::open(fileName, O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ENOENT) {   // a new file under this name
      setText({});
      return true;
    }
    loadFailed = true;
    editorDialog(edReadError, fileName);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    loadFailed = true;
    editorDialog(edReadError, fileName);
    return false;
  }
  std::string bytes;
  try {
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        loadFailed = true;
        editorDialog(edReadError, fileName);
        return false;
      }
      if (n == 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    setText(std::move(bytes));
  } catch (const std::bad_alloc &) {
    loadFailed = true;
    editorDialog(edOutOfMemory);
    return false;
  }
  loadFailed = false;
  return true;
}

bool TFileEditor::save() {
  if (fileName[0] == '\0' || loadFailed) return saveAs();
  return saveFile();
}

bool TFileEditor::saveAs() {
  char name[tvMaxPath];
  std::strcpy(name, fileName);
  if (editorDialog(edSaveAs, name) == cmCancel) return false;
  if (name[0] == '\0') return false;
  copyName(fileName, expandName(name));
  loadFailed = false;
  message(owner, evBroadcast, cmUpdateTitle, nullptr);
  return saveFile();
}

bool TFileEditor::saveFile() {
  // Write through a symbolic link to the file it names.
  std::string target = fileName;
  if (char *real = ::realpath(fileName, nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat old {};
  bool exists = ::stat(target.c_str(), &old) == 0;
  // Renaming over a file would bypass its own write protection.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    editorDialog(edCreateError, fileName);
    return false;
  }

  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmp = dir + "." + base + ".XXXXXX";
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  bool viaTemp = fd.ok();
  if (!viaTemp) {
    // No room for a temporary file in that directory: write in place.
    fd.reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.ok()) {
      editorDialog(edCreateError, fileName);
      return false;
    }
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), exists ? (old.st_mode & 07777) : (0666 & ~mask));
  }

  bool written = writeAll(fd.get(), buffer.front()) && writeAll(fd.get(), buffer.back());
  written = (::close(fd.release()) == 0) && written;
  if (!written) {
    if (viaTemp) ::unlink(tmp.c_str());
    editorDialog(edWriteError, fileName);
    return false;
  }
  if (viaTemp) {
    std::string bak = backupName(target);
    if (exists && (editorFlags & efBackupFiles) && bak != target) {
      ::unlink(bak.c_str());
      if (::link(target.c_str(), bak.c_str()) != 0) ::rename(target.c_str(), bak.c_str());
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
      ::unlink(tmp.c_str());
      editorDialog(edWriteError, fileName);
      return false;
    }
  }
  setModified(false);
  return true;
}

void TFileEditor::handleEvent(TEvent &event) {
  TEditor::handleEvent(event);
  if (event.what != evCommand) return;
  switch (event.message.command) {
    case cmSave: save(); break;
    case cmSaveAs: saveAs(); break;
    default: return;
  }
  clearEvent(event);
}

void TFileEditor::updateCommands() {
  TEditor::updateCommands();
  setCmdState(cmSave, true);
  setCmdState(cmSaveAs, true);
}

void TFileEditor::shutDown() {
  if (getState(sfActive)) {
    disableCommand(cmSave);
    disableCommand(cmSaveAs);
  }
  TEditor::shutDown();
}

bool TFileEditor::valid(ushort command) {
  if (command == cmValid) return isValid;
  // The clipboard holds no file: nothing to ask.
  if (isClipboard() || !isModified()) return true;
  ushort d = fileName[0] ? edSaveModify : edSaveUntitled;
  switch (editorDialog(d, fileName)) {
    case cmYes:
      return save();
    case cmNo:
      setModified(false);
      return true;
    default:
      return false;
  }
}
