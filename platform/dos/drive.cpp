/*
 * Presents the Linux working directory as drive C: and its current directory through the text
 * mappings of dos/paths.h. No drive other than C: can be selected.
 */
#include "dos/drive.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dos/paths.h"

namespace dos {

int current_drive() { return kDriveC; }

bool select_drive(int drive) { return drive == kDriveC; }

std::string current_linux_path() {
  // The buffer doubles from 4096 while getcwd reports ERANGE, and any other error gives an empty
  // string.
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
}

std::string current_directory() {
  std::string cwd = current_linux_path();
  if (cwd.empty() || cwd.front() != '/') return {};
  // The root "/" becomes "C:\", so it comes out as "\".
  return to_dos_path(cwd).substr(2);  // drop "C:"
}

std::string current_dos_path() {
  std::string dir = current_directory();
  return dir.empty() ? std::string() : "C:" + dir;
}

bool change_directory(std::string_view path) {
  if (path.empty()) return false;
  std::string target = to_linux_path(path);
  // An empty target means a drive other than C:.
  if (target.empty()) return false;
  return ::chdir(target.c_str()) == 0;
}

}  // namespace dos
