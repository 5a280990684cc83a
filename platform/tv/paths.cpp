// Path helpers of the file and directory dialogs (Linux paths).
#include <filesystem>
#include "tv/detail.h"

namespace tv::detail {

std::string currentDirectory() {
  std::error_code ec;
  std::string d = std::filesystem::current_path(ec).string();
  // Falls back to the root when the working directory cannot be read.
  return ec || d.empty() ? "/" : d;
}

std::string normalisePath(const std::string &path) {
  std::vector<std::string> parts;
  size_t i = 0;
  // Using <= runs the loop once more for the text after the last slash; a trailing slash gives an
  // empty part, which is skipped.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    // A ".." at the root is dropped, and the result is always absolute: "a/./b/../c/" becomes
    // "/a/c".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (auto &p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The event is rewritten into a message, queued again, then cleared, so no later handler acts on
// it in this pass.
void repost(TView *v, TEvent &event, ushort what, ushort command) {
  event.what = what;
  event.message.command = command;
  event.message.infoPtr = nullptr;
  v->putEvent(event);
  v->clearEvent(event);
}

}  // namespace tv::detail
