/*
 * Gathers every edit window on the desktop, then writes each modified non-clipboard buffer to a
 * recovery file. A named file is tried beside itself first, then numbered in the current
 * directory; an untitled one goes straight to numbered names. Each window's result records the
 * name used, or an empty name. WriteAndClose does the writing, syncing and closing on both paths.
 */
#include "editor/recovery_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos/safe_files.h"
#include "tv/app.h"
#include "tv/editor.h"

namespace {

// Names run from base.save, then base.1.save, up to base.999.save: 1000 tries in all.
constexpr int kMaxNumber = 999;

// Writes the editor's bytes to a newly created fd and closes it.
bool WriteAndClose(int fd, const TFileEditor &editor) {
  // close runs even when the write or sync failed, so the descriptor is always released. The
  // result is true only if the write, fsync and close all succeeded.
  bool ok = editor.buffer.writeTo(fd) && ::fsync(fd) == 0;
  return (::close(fd) == 0) && ok;
}

// "<path>.save", whatever stood under that name removed first.
std::string WriteBeside(const TFileEditor &editor) {
  const std::string name = std::string(editor.fileName) + ".save";
  std::string error;
  int fd = dos::create_work_file(name, error, 0600);
  if (fd < 0) return {};
  if (WriteAndClose(fd, editor)) return name;
  ::unlink(name.c_str());
  return {};
}

// The first free "<base>.save", "<base>.1.save", ... in the current
// directory; an existing file or link under a name is left alone.
std::string WriteNumbered(const std::string &base, const TFileEditor &editor) {
  for (int n = 0; n <= kMaxNumber; ++n) {
    const std::string name = n == 0 ? base + ".save" : base + "." + std::to_string(n) + ".save";
    // O_EXCL and O_NOFOLLOW make an existing file or link fail instead of being opened. Only
    // EEXIST moves on to the next number; any other error gives up.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    if (WriteAndClose(fd, editor)) return name;
    ::unlink(name.c_str());
    return {};
  }
  return {};
}

std::string BaseName(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<RecoveryResult> WriteRecoveryFiles() {
  std::vector<RecoveryResult> results;
  if (TProgram::deskTop == nullptr) return results;
  std::vector<TEditWindow *> windows;
  TProgram::deskTop->forEach(
      [](TView *v, void *list) {
        if (auto *w = dynamic_cast<TEditWindow *>(v)) static_cast<std::vector<TEditWindow *> *>(list)->push_back(w);
      },
      &windows);
  for (TEditWindow *w : windows) {
    const TFileEditor *editor = w->editor;
    if (editor == nullptr || editor->isClipboard() || !editor->isModified()) continue;
    RecoveryResult r;
    if (editor->fileName[0] != '\0') {
      r.window = editor->fileName;
      r.file = WriteBeside(*editor);
      // For /home/u/a.txt whose directory refuses the file, this tries a.txt.save, then
      // a.txt.1.save, and so on, in the current directory.
      if (r.file.empty()) r.file = WriteNumbered(BaseName(r.window), *editor);
    } else {
      r.window = "untitled";
      r.file = WriteNumbered("untitled", *editor);
    }
    results.push_back(std::move(r));
  }
  return results;
}
