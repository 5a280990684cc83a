#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/stop_signals.h"
#include "link/line_control.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadChunk = 4096;
// A write that makes no progress for this long (flow control held, line
// stuck) is given up; callers would otherwise hang without a time-out.
constexpr int kWriteStallMs = 5000;

bool Usable(const SerialPort *p) { return p && p->status >= 0 && p->fd >= 0; }

// A descriptor that is never readable or hung up: the read end of a pipe whose
// write end we keep. It holds the port's descriptor number while no device is
// behind it, so an event wait registered on that number neither fires nor spins.
int QuietDescriptor(int *write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  *write_end = fds[1];
  return fds[0];
}

// Opens and programs the device; the descriptor, or a negative port result.
int OpenLine(const std::string &device, const LineSettings &line, bool xon_xoff) {
  if (!LineSettingsValid(line)) return PORT_BAD_SETTINGS;
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? PORT_IN_USE : PORT_OPEN_FAILED;
  if (!isatty(fd)) {
    close(fd);
    return PORT_OPEN_FAILED;
  }
  // Exclusive use: the lock keeps out every program that asks (root
  // included); TIOCEXCL additionally refuses plain opens by other users.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return PORT_IN_USE;
  }
  (void)ioctl(fd, TIOCEXCL);
  int r = ApplyLine(fd, line, xon_xoff);
  if (r < 0) {
    close(fd);
    return r;
  }
  tcflush(fd, TCIOFLUSH);
  return fd;
}

// Puts the quiet descriptor in place of a dead line.
void MarkLost(SerialPort *p) {
  if (p->status == PORT_LINE_LOST) return;
  int write_end = -1;
  int quiet = QuietDescriptor(&write_end);
  if (quiet >= 0) {
    dup2(quiet, p->fd);  // closes the dead tty and releases its lock
    close(quiet);
    if (p->quiet_fd >= 0) close(p->quiet_fd);
    p->quiet_fd = write_end;
  }
  p->status = PORT_LINE_LOST;
}

bool LineGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE || err == EBADF; }

// Tries the device again after a failed open or a lost line.
bool Reopen(SerialPort *p) {
  if (!p || p->status >= 0 || p->device.empty()) return Usable(p);
  int fd = OpenLine(p->device, p->line, p->xon_xoff);
  if (fd < 0) return false;
  if (p->fd >= 0) {
    dup2(fd, p->fd);
    close(fd);
  } else {
    p->fd = fd;
  }
  if (p->quiet_fd >= 0) {
    close(p->quiet_fd);
    p->quiet_fd = -1;
  }
  p->status = PORT_OK;
  if (p->dtr) ApplyDtr(p->fd, true);
  return true;
}

size_t Waiting(const SerialPort *p) { return p->rx.size() - p->rx_pos; }

// Takes what the device has sent so far into the receive buffer, without
// waiting. False when the line turned out to be gone.
bool Fill(SerialPort *p) {
  if (!Usable(p)) return false;
  if (p->rx_pos == p->rx.size()) {
    p->rx.clear();
    p->rx_pos = 0;
  }
  // Bounded, so a device that floods the line cannot grow the buffer
  // without end or keep us here.
  for (int chunk = 0; chunk < 16; ++chunk) {
    size_t old = p->rx.size();
    p->rx.resize(old + kReadChunk);
    ssize_t n = read(p->fd, p->rx.data() + old, kReadChunk);
    p->rx.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0 && errno == EINTR) continue;
    MarkLost(p);  // 0 is end of file on a raw tty: the other side hung up
    return false;
  }
  return true;
}

int TakeByte(SerialPort *p) { return p->rx[p->rx_pos++]; }

// Waits up to ms (-1: no limit) for the descriptor to become readable. False
// when the line is gone.
bool WaitReadable(SerialPort *p, int ms) {
  // A stop signal (SIGTERM, a hang-up) ends the program here, during a
  // download too, instead of after the whole exchange.
  dos::stop_point();
  pollfd pfd[2] = {{p->fd, POLLIN, 0}, {dos::stop_wake_fd(), POLLIN, 0}};
  int r = poll(pfd, 2, ms);
  dos::stop_point();
  if (r < 0) return errno == EINTR;
  if (r == 0 || pfd[0].revents == 0) return true;
  if (pfd[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // Take what arrived before the hang-up, then report the line lost
    // instead of polling a descriptor that will stay "ready" forever.
    Fill(p);
    MarkLost(p);
    return false;
  }
  return true;
}

}  // namespace

SerialPort::~SerialPort() {
  if (fd >= 0) close(fd);
  if (quiet_fd >= 0) close(quiet_fd);
}

std::string ComDevicePath(int index) {
  std::string name = "COM" + std::to_string(index + 1);
  if (index >= 0 && index <= 3) {
    const char *env = std::getenv(name.c_str());
    if (env && *env) return env;
  }
  return "/dev/ttyS" + std::to_string(index);
}

std::unique_ptr<SerialPort> PortOpenDevice(const std::string &device, int32_t baud, char parity,
                                           int word_length, int stop_bits) {
  auto p = std::make_unique<SerialPort>();
  p->device = device;
  p->line = LineSettings{baud, parity, word_length, stop_bits};
  int fd = OpenLine(device, p->line, false);
  if (fd >= 0) {
    p->fd = fd;
    p->status = PORT_OK;
  } else {
    p->status = fd;
    p->fd = QuietDescriptor(&p->quiet_fd);
  }
  return p;
}

std::unique_ptr<SerialPort> PortOpenGreenleaf(int index, int32_t baud, char parity,
                                              int word_length, int stop_bits) {
  if (index < 0 || index > 3) {
    auto p = std::make_unique<SerialPort>();
    p->status = PORT_OPEN_FAILED;
    p->fd = QuietDescriptor(&p->quiet_fd);
    return p;
  }
  return PortOpenDevice(ComDevicePath(index), baud, parity, word_length, stop_bits);
}

int PortSetGreenleaf(SerialPort *p, int32_t baud, char parity, int word_length, int stop_bits) {
  if (!p) return PORT_NO_PORT;
  LineSettings s{baud, parity, word_length, stop_bits};
  if (!LineSettingsValid(s)) return PORT_BAD_SETTINGS;
  p->line = s;  // also what a reopen uses
  if (!Usable(p)) return p->status;
  return ApplyLine(p->fd, s, p->xon_xoff);
}

int SetDTRGreenleaf(SerialPort *p, int on) {
  if (!p) return PORT_NO_PORT;
  p->dtr = on != 0;
  if (!Usable(p)) return p->status;
  ApplyDtr(p->fd, p->dtr);
  return PORT_OK;
}

int UseXonXoffGreenleaf(SerialPort *p, int on) {
  if (!p) return PORT_NO_PORT;
  p->xon_xoff = on != 0;
  if (!Usable(p)) return p->status;
  return ApplyLine(p->fd, p->line, p->xon_xoff);
}

namespace {

int WriteAll(SerialPort *p, const uint8_t *b, size_t count) {
  size_t done = 0;
  auto stalled_since = Clock::now();
  while (done < count) {
    ssize_t n = write(p->fd, b + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      stalled_since = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stalled_since);
      if (waited.count() >= kWriteStallMs) return PORT_WRITE_FAILED;
      pollfd pfd{p->fd, POLLOUT, 0};
      int r = poll(&pfd, 1, static_cast<int>(kWriteStallMs - waited.count()));
      if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        MarkLost(p);
        return PORT_LINE_LOST;
      }
      continue;
    }
    if (n < 0 && LineGone(errno)) {
      MarkLost(p);
      return PORT_LINE_LOST;
    }
    return PORT_WRITE_FAILED;
  }
  return static_cast<int>(done);
}

}  // namespace

int WriteBufferGreenleaf(SerialPort *p, const void *bytes, size_t count) {
  if (!p) return PORT_NO_PORT;
  if (!Usable(p) && !Reopen(p)) return p->status;
  const uint8_t *b = static_cast<const uint8_t *>(bytes);
  int r = WriteAll(p, b, count);
  // A line found gone on this write (adapter pulled and plugged back in) is
  // reopened at once, so this frame reaches the device that is there now.
  if (r == PORT_LINE_LOST && Reopen(p)) r = WriteAll(p, b, count);
  return r;
}

int WriteBufferGreenleaf(SerialPort *p, const std::vector<uint8_t> &bytes) {
  return WriteBufferGreenleaf(p, bytes.data(), bytes.size());
}

int WriteCharGreenleaf(SerialPort *p, int c) {
  uint8_t b = static_cast<uint8_t>(c & 0xFF);
  int r = WriteBufferGreenleaf(p, &b, 1);
  return r < 0 ? r : PORT_OK;
}

int ReadCharGreenleaf(SerialPort *p) { return ReadCharTimed(p, WAIT_LOOK_ONCE); }

int ReadCharTimed(SerialPort *p, int32_t ms) {
  if (!p) return PORT_NO_DATA;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  for (;;) {
    if (Waiting(p) > 0) return TakeByte(p);
    if (!Fill(p)) return Waiting(p) > 0 ? TakeByte(p) : PORT_NO_DATA;
    if (Waiting(p) > 0) return TakeByte(p);
    int wait_ms = -1;
    if (ms == WAIT_LOOK_ONCE) return PORT_NO_DATA;
    if (ms > 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return PORT_NO_DATA;
      wait_ms = static_cast<int>(left);
    } else if (ms < WAIT_FOREVER) {
      return PORT_NO_DATA;  // other negative waits: look once
    }
    if (!WaitReadable(p, wait_ms)) return Waiting(p) > 0 ? TakeByte(p) : PORT_NO_DATA;
  }
}

int RXCount(SerialPort *p) {
  if (!p) return 0;
  Fill(p);
  return static_cast<int>(Waiting(p));
}

int ClearRXBuffer(SerialPort *p) {
  if (!p) return PORT_NO_PORT;
  p->rx.clear();
  p->rx_pos = 0;
  if (!Usable(p)) return p->status;
  tcflush(p->fd, TCIFLUSH);
  Fill(p);
  p->rx.clear();
  p->rx_pos = 0;
  return PORT_OK;
}

int ClearTXBufferGreenleaf(SerialPort *p) {
  if (!p) return PORT_NO_PORT;
  if (!Usable(p)) return p->status;
  tcflush(p->fd, TCOFLUSH);
  return PORT_OK;
}

int PortFd(const SerialPort *p) { return p ? p->fd : -1; }
