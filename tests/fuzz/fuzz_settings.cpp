// DOWNLOAD.SET as read at start: any file content. What is read must be usable
// (a family, a COM port and monitor state the program has) and must survive
// being written back and read again.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_input.h"
#include "shell/globals.h"
#include "shell/settings.h"

namespace {

struct Settings {
  int16_t port_number;
  int32_t baudrate;
  char parity;
  int16_t word_length, stop_bits;
  uint16_t RS232MonStatus, ScreenSize;
  int16_t download_mode, protocol_settings;
  std::string curdir;
  bool operator==(const Settings &) const = default;
};

Settings Current() {
  return {port_number, baudrate, parity, word_length, stop_bits, RS232MonStatus, ScreenSize,
          download_mode, protocol_settings, curdir};
}

// Values no file leaves behind, so a value the reader skipped shows.
void Scramble(int16_t mode) {
  port_number = 2;
  baudrate = 1234;
  parity = 'Q';
  word_length = 77;
  stop_bits = 33;
  RS232MonStatus = 0x5550;
  ScreenSize = 999;
  download_mode = mode;
  protocol_settings = 555;
  curdir[0] = '\0';
}

struct Scratch {
  std::string dir, file, copy, home;
  Scratch() {
    // The writer syncs every file it writes: in memory that costs nothing.
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "fuzz-settings-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    file = dir + "/DOWNLOAD.SET";
    copy = dir + "/COPY.SET";
    home = std::filesystem::current_path().string();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void Read(const std::string &path) {
  std::snprintf(setfile_name, sizeof setfile_name, "%s", path.c_str());
  RestoreSettings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Scratch scratch;
  {
    FuzzStream out(std::fopen(scratch.file.c_str(), "wb"));
    FUZZ_CHECK(out != nullptr);
    if (size) FUZZ_CHECK(std::fwrite(data, 1, size, out.get()) == size);
  }
  // The family before the read decides the default rate of a short file.
  Scramble(static_cast<int16_t>(size ? data[0] & 3 : int{BCR}));
  Read(scratch.file);
  // The stored directory became the current one; the next input starts afresh.
  FUZZ_CHECK(::chdir(scratch.home.c_str()) == 0);

  FUZZ_CHECK(download_mode >= BCR && download_mode <= MZN);
  FUZZ_CHECK(port_number >= 0 && port_number <= 3);
  FUZZ_CHECK((RS232MonStatus & ~6u) == 0);
  FUZZ_CHECK(parity == 'N' || parity == 'E' || parity == 'O');
  FUZZ_CHECK(baudrate >= 50 && baudrate <= 4000000);
  FUZZ_CHECK(word_length >= 5 && word_length <= 8);
  FUZZ_CHECK(stop_bits == 1 || stop_bits == 2);
  FUZZ_CHECK(ScreenSize <= 1);
  FUZZ_CHECK(std::memchr(curdir, '\0', sizeof curdir) != nullptr);
  FUZZ_CHECK(std::strpbrk(curdir, "\r\n") == nullptr);
  const Settings read = Current();

  // Written and read again, the same settings. A blank parity character is
  // lost by the line format itself (the blank after a number is skipped).
  if (std::isspace(static_cast<unsigned char>(read.parity))) return 0;
  FUZZ_CHECK(WriteSettingsFile(scratch.copy.c_str()));
  Scramble(static_cast<int16_t>(read.download_mode ^ 1));
  Read(scratch.copy);
  FUZZ_CHECK(::chdir(scratch.home.c_str()) == 0);
  FUZZ_CHECK(Current() == read);
  return 0;
}
