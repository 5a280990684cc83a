/*
 * Writes each transcript record as one prefixed line, in hex via toHex, to an optional file and an
 * optional capture vector. The four public writers only build the prefix and text; line() does all
 * output.
 */
#include "transcript.h"

#include <cerrno>
#include <cstring>

#include "hex_text.h"

namespace devsim {

bool Transcript::open(const std::string& path, std::string& error) {
  // With an empty path, file_ stays null and line() only captures.
  if (path.empty()) return true;
  file_.reset(std::fopen(path.c_str(), "w"));
  if (!file_) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void Transcript::line(const std::string& text) {
  if (capture_) capture_->push_back(text);
  if (!file_) return;
  std::fputs(text.c_str(), file_.get());
  std::fputc('\n', file_.get());
  // Flushing each line keeps the file complete up to the last record even if the process is
  // killed.
  std::fflush(file_.get());
}

void Transcript::hostFrame(std::span<const std::uint8_t> bytes) { line("H> " + toHex(bytes)); }
void Transcript::deviceAnswer(std::span<const std::uint8_t> bytes) { line("D> " + toHex(bytes)); }
void Transcript::rejected(const std::string& reason, std::span<const std::uint8_t> bytes) {
  line("!! " + reason + " " + toHex(bytes));
}
void Transcript::event(const std::string& text) { line("-- " + text); }

}  // namespace devsim
