#include "dos/paths.h"

#include <cctype>

namespace dos {

bool has_drive_prefix(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string to_linux_path(std::string_view path) {
  if (has_drive_prefix(path)) {
    if (std::toupper(static_cast<unsigned char>(path[0])) != 'C') return {};
    path.remove_prefix(2);
    // "C:" alone is the current directory of drive C:, which is the current one.
    if (path.empty()) return ".";
  }
  std::string out(path);
  for (char &c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string to_dos_path(std::string_view linux_path) {
  std::string out;
  if (!linux_path.empty() && linux_path.front() == '/') out = "C:";
  out.append(linux_path);
  for (char &c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace dos
