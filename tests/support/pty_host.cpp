// termios2 comes from the kernel's header, which cannot be mixed with <termios.h>.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "devsim_process.h"

bool PtyHost::open(const std::string& path, int baud) {
  // Closing first lets open() be called again on the same object; a failed rate setting closes the
  // descriptor, so isOpen() reports false.
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return false;
  if (!setRate(baud)) {
    close();
    return false;
  }
  return true;
}

bool PtyHost::setRate(int baud) {
  struct termios2 t {};
  if (::ioctl(fd_, TCGETS2, &t) != 0) return false;
  // Zeroed input, output and local flags mean no echo, no line editing and no CR/LF translation.
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  // CS8 without PARENB or CSTOPB gives 8N1; BOTHER makes the kernel take c_ispeed and c_ospeed as
  // plain numbers.
  t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
  t.c_ispeed = static_cast<speed_t>(baud);
  t.c_ospeed = static_cast<speed_t>(baud);
  // With VMIN and VTIME at 0, read() returns at once with what is queued; the waiting is done by
  // poll().
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return ::ioctl(fd_, TCSETS2, &t) == 0;
}

void PtyHost::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PtyHost::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool PtyHost::write(std::string_view bytes) {
  return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> PtyHost::read(std::size_t count, std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> out;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (out.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() < 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    if (!(p.revents & POLLIN)) break;
    std::uint8_t buf[512];
    // Each read asks only for what is still missing, so later bytes stay queued; e.g. count 3 with
    // 2 read asks for 1.
    const std::size_t want = std::min(sizeof buf, count - out.size());
    const ssize_t n = ::read(fd_, buf, want);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

std::vector<std::uint8_t> PtyHost::readUntilIdle(std::chrono::milliseconds idle, std::chrono::milliseconds limit) {
  std::vector<std::uint8_t> out;
  const auto end = std::chrono::steady_clock::now() + limit;
  // The limit is checked only between reads, so a call can end up to one idle period past it.
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(idle.count())) <= 0 || !(p.revents & POLLIN)) break;
    std::uint8_t buf[512];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

// An idle time of 0 takes only bytes already queued and stops at the first empty poll.
void PtyHost::drain() { readUntilIdle(std::chrono::milliseconds(0), std::chrono::milliseconds(50)); }
