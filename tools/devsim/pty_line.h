// The device's end of the line: a pseudo-terminal master whose slave the host opens.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace devsim {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct PtyLine {
  UniqueFd master;
  std::string slavePath;
};

// Opens a pseudo-terminal pair, unlocks it and puts the slave side in raw mode (8 data bits,
// no translation, no echo) so that every byte passes unchanged in both directions. The master
// is non-blocking: a host that stops reading must not stall the device.
bool openPtyLine(PtyLine& line, std::string& error);

// The line rate the host has set on the slave, read through the master (termios2, so that
// rates without a Bxxx constant such as 10472 are seen exactly). 0 if it cannot be read.
int slaveLineRate(int masterFd);

}  // namespace devsim
