// TFileEditor: loading and saving. The bytes on disk are the buffer's bytes,
// so line ends come back as they were read. A save writes a temporary file
// beside the target and renames it over, so a failed write (a full disk)
// leaves the old file intact; where no temporary file can be made or given
// to the file's owner, the file is rewritten in place after its backup.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "dos/paths.h"
#include "dos/safe_files.h"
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
  struct stat st {};
  if (::stat(fileName, &st) != 0 && errno == ENOENT) {   // a new file under this name
    setText({});
    return true;
  }
  // Only a regular file is read, and opening never waits (a FIFO nobody
  // writes into would freeze the program).
  std::string error;
  dos::Stream file = dos::open_regular_file(fileName, error);
  if (!file) {
    loadFailed = true;
    editorDialog(edReadError, fileName, error.c_str());
    return false;
  }
  if (::fstat(::fileno(file.get()), &st) != 0 || static_cast<uint64_t>(st.st_size) > maxFileSize) {
    loadFailed = true;
    editorDialog(edOutOfMemory);
    return false;
  }
  std::string bytes;
  try {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
      if (bytes.size() + n > maxFileSize) {   // grew while being read
        loadFailed = true;
        editorDialog(edOutOfMemory);
        return false;
      }
      bytes.append(chunk, n);
    }
    if (std::ferror(file.get())) {
      loadFailed = true;
      editorDialog(edReadError, fileName, std::strerror(errno));
      return false;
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

bool writeEditorBytes(const TEditor &editor, int fd) {
  return editor.buffer.writeTo(fd);
}

bool TFileEditor::saveFailed(ushort code, const char *reason) {
  editorDialog(code, fileName, reason);
  return false;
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
  // Only a file is replaced: never a device, a FIFO or a directory.
  if (exists && !S_ISREG(old.st_mode)) return saveFailed(edCreateError, "not a regular file");
  // Renaming over a file would bypass its own write protection.
  if (exists && ::access(target.c_str(), W_OK) != 0) return saveFailed(edCreateError, std::strerror(errno));

  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // mkostemp creates a fresh name exclusively: a planted link is never followed.
  std::string tmp = dir + "." + base + ".XXXXXX";
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd.ok()) return saveInPlace(target, exists ? &old : nullptr);  // no room for a temporary file
  if (exists) {
    // Another user's file stays theirs; where that cannot be given back,
    // the file is rewritten in place instead.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      fd.reset();
      ::unlink(tmp.c_str());
      return saveInPlace(target, &old);
    }
    ::fchmod(fd.get(), old.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), 0666 & ~mask);
  }

  errno = 0;
  bool written = writeEditorBytes(*this, fd.get()) && ::fsync(fd.get()) == 0;
  const int writeErrno = errno;
  written = (::close(fd.release()) == 0) && written;
  if (!written) {
    ::unlink(tmp.c_str());
    return saveFailed(edWriteError, std::strerror(writeErrno ? writeErrno : errno));
  }
  std::string bak = backupName(target);
  if (exists && (editorFlags & efBackupFiles) && bak != target) {
    ::unlink(bak.c_str());
    if (::link(target.c_str(), bak.c_str()) != 0) ::rename(target.c_str(), bak.c_str());
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(tmp.c_str());
    return saveFailed(edWriteError, std::strerror(renameErrno));
  }
  setModified(false);
  return true;
}

bool TFileEditor::saveInPlace(const std::string &target, const struct stat *old) {
  if (old && (editorFlags & efBackupFiles)) {
    // A copy, not a link: the file itself is rewritten below.
    std::string bak = backupName(target);
    std::string error;
    if (bak != target) {
      UniqueFd in(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      UniqueFd out(dos::create_work_file(bak, error, old->st_mode & 0777));
      if (in.ok() && out.ok()) {
        char chunk[65536];
        ssize_t n;
        while ((n = ::read(in.get(), chunk, sizeof chunk)) > 0)
          if (!dos::write_all(out.get(), std::string_view(chunk, static_cast<std::size_t>(n)))) break;
      }
    }
  }
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (old ? 0 : O_CREAT | O_EXCL);
  UniqueFd fd(::open(target.c_str(), flags, 0666));
  if (!fd.ok()) return saveFailed(edCreateError, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return saveFailed(edCreateError, "not a regular file");
  errno = 0;
  bool written = ::ftruncate(fd.get(), 0) == 0 && writeEditorBytes(*this, fd.get()) && ::fsync(fd.get()) == 0;
  const int writeErrno = errno;
  written = (::close(fd.release()) == 0) && written;
  if (!written) return saveFailed(edWriteError, std::strerror(writeErrno ? writeErrno : errno));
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
