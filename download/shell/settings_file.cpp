// Reading and writing DOWNLOAD.SET. Reading follows the C library's scanf
// rules for each line ("%d\n" etc.) on a copy of the file in memory, so an
// edited or damaged file can leave values unread but never harms the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dos/drive.h"
#include "dos/files.h"
#include "dos/safe_files.h"
#include "link/line_control.h"
#include "monitor/terminal_view.h"
#include "shell/globals.h"
#include "shell/settings.h"

namespace {

// Longer files are not settings files; only their start is looked at.
constexpr std::streamsize kMaxSettingsFile = 64 * 1024;

// One scanf-like pass over the file's text.
class SettingsScanner {
public:
  explicit SettingsScanner(std::string text) : text_(std::move(text)) {}

  bool at_end() const { return pos_ >= text_.size(); }

  // "%d\n", "%ld\n", "%u\n": a decimal number, then any white space.
  // Out-of-range numbers saturate instead of being undefined.
  bool number(long long &out) {
    skip_space();
    size_t p = pos_;
    bool negative = false;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
    if (p >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[p]))) return false;
    long long value = 0;
    while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
      if (value < LLONG_MAX / 10) value = value * 10 + (text_[p] - '0');
      ++p;
    }
    pos_ = p;
    out = negative ? -value : value;
    skip_space();
    return true;
  }

  // "%c\n": the next character (white space included), then any white space.
  bool character(char &out) {
    if (at_end()) return false;
    out = text_[pos_++];
    skip_space();
    return true;
  }

  // The directory line: the rest of the line without leading blanks (as
  // "%s" skips them) and without the line end. Unlike "%s" it keeps blanks
  // inside the name, which Linux directories often have.
  bool rest_of_line(std::string &out) {
    skip_space();
    if (at_end()) return false;
    size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) end = text_.size();
    out = text_.substr(pos_, end - pos_);
    pos_ = end;
    skip_space();
    return true;
  }

private:
  void skip_space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  std::string text_;
  size_t pos_ = 0;
};

template <typename T>
void read_number(SettingsScanner &in, T &target) {
  long long value = 0;
  if (in.number(value)) target = static_cast<T>(value);  // wraps like the C conversion
}

// Each value that is not one of its allowed values takes its own default,
// so a damaged file (NUL bytes, a stray edit) heals field by field instead of
// leaving a port that never opens and writing the damage back at exit.
void normalise_settings() {
  if (download_mode < BCR || download_mode > MZN) download_mode = BCR;
  if (port_number < 0 || port_number > 3) port_number = 0;  // no COM5 and up: COM1
  LineSettings rate_only;
  rate_only.baud = baudrate;
  if (!LineSettingsValid(rate_only)) baudrate = (download_mode == JVK || download_mode == MZN) ? 19200 : 9600;
  if (parity != 'N' && parity != 'E' && parity != 'O') parity = 'N';
  if (word_length < 5 || word_length > 8) word_length = 8;
  if (stop_bits != 1 && stop_bits != 2) stop_bits = 1;
  if (ScreenSize > 1) ScreenSize = 0;
  // No monitor window exists at start; only the format bits mean anything.
  RS232MonStatus &= static_cast<uint16_t>(~kMonitorOpenBit);
  if ((RS232MonStatus & ~kFormatMask) != 0) RS232MonStatus = kFormatNormal;
}

// The file the settings really live in: a DOWNLOAD.SET that is a link is
// followed to its target, so the link stays a link.
std::string SettingsTarget(const char *path) {
  std::string target = path;
  if (char *real = ::realpath(path, nullptr)) {
    target = real;
    std::free(real);
  }
  return target;
}

// Rewrites an existing regular file in place (truncate, write, fsync): for a
// file the user may write in a directory they may not.
bool RewriteInPlace(const std::string &target, const std::string &content) {
  int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ok = ok && ::ftruncate(fd, 0) == 0 && dos::write_all(fd, content) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok;
}

// The whole content to path: through a temporary file beside the real file,
// renamed over it only when complete; where no temporary file can be made or
// renamed there, written over the existing file in place.
bool WriteWholeFile(const char *path, const std::string &content) {
  const std::string target = SettingsTarget(path);
  // Keep the old file's permissions; a new one gets the usual 0666 & ~umask.
  mode_t mode = 0;
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  // Whatever stands under the temporary name is removed, never followed.
  const std::string temp = target + ".tmp";
  std::string error;
  int fd = dos::create_work_file(temp, error, 0600);
  if (fd >= 0) {
    bool ok = ::fchmod(fd, mode) == 0 && dos::write_all(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    // A write that failed (a full disk) must not go on to empty the old file.
    if (!ok) return false;
  }
  return exists && RewriteInPlace(target, content);
}

}  // namespace

void SetSettingsDefault() {
  port_number = 0;
  baudrate = 9600;
  parity = 'N';
  word_length = 8;
  stop_bits = 1;
  if (download_mode == JVK || download_mode == MZN) baudrate = 19200;
  RS232MonStatus = 0;
  ScreenSize = 0;
  protocol_settings = 0;
  download_mode = BCR;
}

void RestoreSettings() {
  // A file that exists but cannot be read counts as missing.
  if (!dos::file_readable(setfile_name)) {
    SetSettingsDefault();
    return;
  }
  std::string text;
  {
    std::ifstream file(setfile_name, std::ios::binary);
    if (!file) {
      SetSettingsDefault();
      return;
    }
    text.resize(static_cast<size_t>(kMaxSettingsFile));
    file.read(text.data(), kMaxSettingsFile);
    text.resize(static_cast<size_t>(file.gcount()));
  }

  SettingsScanner in(std::move(text));
  read_number(in, port_number);
  read_number(in, baudrate);
  char c;
  if (in.character(c)) parity = c;
  read_number(in, word_length);
  read_number(in, stop_bits);
  read_number(in, RS232MonStatus);
  read_number(in, ScreenSize);
  read_number(in, download_mode);
  if (in.at_end()) {
    // A short file: defaults, but a JVK/MZN family read keeps its baud rate.
    normalise_settings();
    SetSettingsDefault();
    return;
  }
  read_number(in, protocol_settings);
  std::string dir;
  if (in.rest_of_line(dir) && dir.size() < sizeof curdir) std::snprintf(curdir, sizeof curdir, "%s", dir.c_str());
  normalise_settings();

  if (curdir[0] != '\0') {
    dos::select_drive(std::toupper(static_cast<unsigned char>(curdir[0])) - 64);
    dos::change_directory(curdir);
  }
}

bool WriteSettingsFile(const char *path) {
  char line[sizeof curdir + 256];
  std::string content;
  auto add = [&](int n) { content.append(line, static_cast<size_t>(n > 0 ? n : 0)); };
  // DOWNLOAD.SET is a DOS text file: CR LF line ends.
  add(std::snprintf(line, sizeof line, "%d\r\n", port_number));
  add(std::snprintf(line, sizeof line, "%ld\r\n", static_cast<long>(baudrate)));
  add(std::snprintf(line, sizeof line, "%c\r\n", parity));
  add(std::snprintf(line, sizeof line, "%d\r\n", word_length));
  add(std::snprintf(line, sizeof line, "%d\r\n", stop_bits));
  // the monitor is closed at exit, so its "open" bit is never stored
  add(std::snprintf(line, sizeof line, "%d\r\n", static_cast<int>(RS232MonStatus & 0xFFFEu)));
  add(std::snprintf(line, sizeof line, "%u\r\n", static_cast<unsigned>(ScreenSize)));
  add(std::snprintf(line, sizeof line, "%d\r\n", download_mode));
  add(std::snprintf(line, sizeof line, "%d\r\n", protocol_settings));
  add(std::snprintf(line, sizeof line, "%s\r\n", curdir));

  return WriteWholeFile(path, content);
}
