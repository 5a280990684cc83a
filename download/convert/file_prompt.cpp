/*
 * Holds the dialogs and file openers the converters share. AskFileName leaves the chosen name in
 * the global filename. AskOutputName builds on it, refusing names that SameFile matches to an
 * input or the work file, and asking before overwriting. OpenInputFile and CreateOutputFile open
 * the names, accepting only regular files.
 */
#include "convert/file_prompt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "dos/files.h"
#include "dos/paths.h"
#include "shell/boxes.h"
#include "shell/globals.h"
#include "tv/app.h"
#include "tv/controls.h"
#include "tv/filedialog.h"

bool AskFileName(TFileDialog *d, const char *preset) {
  if (preset) {
    char name[tvMaxPath];
    std::snprintf(name, sizeof name, "%s", preset);
    d->setData(name);
  }
  const ushort command = TProgram::deskTop->execView(d);
  const bool chosen = command != cmCancel;
  if (chosen) d->getData(filename);
  TObject::destroy(d);
  return chosen;
}

void ShowError(const char *text) { MessageBox(text, mfError); }

namespace {

// Where a name leads, for a file that need not exist: links followed (also
// one that points to nothing yet), the path cleaned up.
std::filesystem::path Resolved(const std::string &name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(name, ec);
  // The walk stops after 40 hops, so a loop of links cannot hang it. A relative target is resolved
  // against the link's own directory.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  const fs::path clean = fs::weakly_canonical(p, ec);
  // If canonicalising fails, the purely textual normal form is compared instead.
  return ec ? p.lexically_normal() : clean;
}

}  // namespace

bool SameFile(const std::string &a, const std::string &b) {
  if (a == b) return true;
  std::error_code ec;
  // equivalent needs both names to exist; otherwise the code falls through to comparing resolved
  // paths.
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  // A name that does not exist (yet): compare where both lead.
  return Resolved(a) == Resolved(b);
}

bool IsWorkFile(const std::string &name) { return SameFile(name, tempfile_name); }

ushort AskOverwrite() {
  auto *d = new TDialog(TRect(20, 6, 60, 15), "Problem");
  d->insert(new TStaticText(TRect(2, 2, 38, 3), "File already exists"));
  d->insert(new TStaticText(TRect(2, 3, 38, 4), "Overwrite it ?"));
  d->insert(new TButton(TRect(6, 6, 13, 8), "Yes", cmYes, bfDefault));
  d->insert(new TButton(TRect(23, 6, 33, 8), "Cancel", cmCancel, bfNormal));
  d->insert(new TButton(TRect(15, 6, 21, 8), "No", cmNo, bfNormal));
  d->selectNext(false);
  const ushort answer = TProgram::deskTop->execView(d);
  TObject::destroy(d);
  return answer;
}

bool AskOutputName(const std::function<TFileDialog *()> &make_dialog,
                   const std::vector<std::string> &inputs, const char *preset) {
  for (;;) {
    if (!AskFileName(make_dialog(), preset)) return false;
    const std::string name = filename;
    const bool in_use = IsWorkFile(name) || std::any_of(inputs.begin(), inputs.end(), [&](const auto &in) {
                          return SameFile(in, name);
                        });
    if (in_use) {
      ShowError("The outputfile is already in use");
      continue;
    }
    std::error_code ec;
    // symlink_status is used, so a dangling link also counts as existing and triggers the
    // question.
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return true;
    const ushort answer = AskOverwrite();
    if (answer == cmYes) {
      std::snprintf(filename, sizeof filename, "%s", name.c_str());
      return true;
    }
    // Cancel or any other answer ends without a name; only No asks again.
    if (answer != cmNo) return false;
  }
}

OwnedFile OpenInputFile(const std::string &name, bool &refused) {
  std::string error;
  OwnedFile f = dos::open_regular_file(name, error);
  // Only this error text counts as a refusal; other failures stay silent for the caller.
  refused = !f && error == "not a regular file";
  if (refused) {
    const std::string text = "Cannot read " + name + ": " + error;
    ShowError(text.c_str());
  }
  return f;
}

OwnedFile CreateOutputFile(const std::string &name, std::FILE *source) {
  const std::string path = dos::to_linux_path(name);
  // Truncated only once it is known to be a file other than the source.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  struct stat st {}, src {};
  // Equal device and inode numbers mean the name leads to the source itself.
  const bool is_source = source && ::fstat(::fileno(source), &src) == 0 &&
                         ::fstat(fd, &st) == 0 && st.st_dev == src.st_dev && st.st_ino == src.st_ino;
  if (is_source || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE *f = ::fdopen(fd, "wb");
  // If fdopen fails, no stream owns the descriptor, so it is closed here.
  if (!f) ::close(fd);
  return OwnedFile(f);
}
