/*
 * Answers questions about files named in DOS or Linux form by turning each name into a Linux path
 * and asking the system. find_file_nocase first tries the exact name, then scans the containing
 * directory for a case-insensitive match. program_directory tries /proc/self/exe, then argv0
 * searched in PATH and made absolute, then "./".
 */
#include "dos/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "dos/drive.h"
#include "dos/paths.h"

namespace dos {

bool file_exists(std::string_view path) {
  std::string p = to_linux_path(path);
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

bool file_readable(std::string_view path) {
  std::string p = to_linux_path(path);
  struct stat st;
  if (p.empty() || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(p, std::ios::binary);
  return in.is_open();
}

bool remove_file(std::string_view path) {
  std::string p = to_linux_path(path);
  return !p.empty() && ::unlink(p.c_str()) == 0;
}

std::optional<std::string> find_file_nocase(std::string_view path) {
  std::string p = to_linux_path(path);
  if (p.empty()) return std::nullopt;
  // An exact name is returned without reading the directory.
  if (file_exists(p)) return p;
  auto slash = p.rfind('/');
  // A bare name is searched in "." and a top-level name in "/", so "/A.S2" splits into "/" and
  // "A.S2".
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  // A trailing slash leaves no name to match.
  if (leaf.empty()) return std::nullopt;
  // The unique_ptr runs closedir on every return.
  std::unique_ptr<DIR, int (*)(DIR *)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return std::nullopt;
  while (const dirent *e = ::readdir(d.get())) {
    // When names differ only in case, the first in readdir order wins. The directory part keeps
    // the spelling given.
    if (::strcasecmp(e->d_name, leaf.c_str()) == 0)
      return slash == std::string::npos ? std::string(e->d_name) : p.substr(0, slash + 1) + e->d_name;
  }
  return std::nullopt;
}

namespace {

std::string directory_of(const std::string &file) {
  auto slash = file.rfind('/');
  if (slash == std::string::npos) return "./";
  return file.substr(0, slash + 1);
}

std::string self_exe() {
  std::vector<char> buf(4096);
  for (;;) {
    // readlink adds no terminating zero and fills the whole buffer when the target may be longer.
    // A full buffer is therefore retried with twice the room.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

std::string search_path(const std::string &name) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest(path);
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty PATH element stands for the current directory.
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string program_directory(const char *argv0) {
  std::string exe = self_exe();
  if (exe.empty() && argv0 != nullptr && *argv0 != '\0') {
    std::string a(argv0);
    // A bare name is searched in PATH, and a name not found there ends as "./".
    if (a.find('/') == std::string::npos) a = search_path(a);
    if (!a.empty() && a.front() != '/') {
      std::string cwd = current_linux_path();
      if (!cwd.empty()) a = cwd + (cwd.back() == '/' ? "" : "/") + a;
    }
    exe = a;
  }
  if (exe.empty()) return "./";
  // The trailing slash is kept, so "/opt/tool/run" gives "/opt/tool/".
  return directory_of(exe);
}

}  // namespace dos
