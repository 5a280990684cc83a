#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "dos/stop_signals.h"
#include "link/line_control.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadChunk = 4096;

bool Usable(const SerialPort *p) { return p && p->status >= 0 && p->fd >= 0; }

// ---- exclusive use, released on every way out

// Lines this program holds exclusively (TIOCEXCL). The flag stays on a tty
// that someone else keeps open (the other end of a pseudo-terminal, a
// getty), so it is cleared before every close, and also when a signal ends
// the program before the port object is destroyed.
std::atomic<int> held_lines[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
constexpr int kReleaseSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[std::size(kReleaseSignals)];

void ReleaseHeldLines(int signal_number, siginfo_t *info, void *context) {
  for (auto &held : held_lines) {
    int fd = held.load();
    if (fd >= 0) ioctl(fd, TIOCNXCL);
  }
  for (size_t i = 0; i < std::size(kReleaseSignals); ++i) {
    if (kReleaseSignals[i] != signal_number) continue;
    const struct sigaction &old = previous_actions[i];
    if (old.sa_flags & SA_SIGINFO) {
      if (old.sa_sigaction) old.sa_sigaction(signal_number, info, context);
    } else if (old.sa_handler == SIG_DFL) {
      // Ends the program as the signal would have, once this handler returns.
      std::signal(signal_number, SIG_DFL);
      std::raise(signal_number);
    } else if (old.sa_handler != SIG_IGN) {
      old.sa_handler(signal_number);
    }
  }
}

void HoldLine(int fd) {
  static const bool installed = [] {
    for (size_t i = 0; i < std::size(kReleaseSignals); ++i) {
      struct sigaction current {};
      if (sigaction(kReleaseSignals[i], nullptr, &current) != 0) continue;
      if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
      previous_actions[i] = current;
      struct sigaction action {};
      action.sa_sigaction = ReleaseHeldLines;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&action.sa_mask);
      sigaction(kReleaseSignals[i], &action, nullptr);
    }
    return true;
  }();
  (void)installed;
  for (auto &held : held_lines)
    if (held.load() == fd) return;
  for (auto &held : held_lines) {
    int expected = -1;
    if (held.compare_exchange_strong(expected, fd)) return;
  }
}

void LetGoLine(int fd) {
  for (auto &held : held_lines) {
    int expected = fd;
    if (held.compare_exchange_strong(expected, -1)) return;
  }
}

// Gives up the exclusive use and the low-latency request of the tty at p->fd
// before it is closed or replaced.
void ReleaseLine(SerialPort *p) {
  if (p->fd < 0 || p->status < 0) return;
  if (p->low_latency) RestoreLowLatency(p->fd, p->saved_serial_flags);
  p->low_latency = false;
  (void)ioctl(p->fd, TIOCNXCL);
}

// A descriptor that is never readable or hung up: the read end of a pipe whose
// write end we keep. It holds the port's descriptor number while no device is
// behind it, so an event wait registered on that number neither fires nor spins.
int QuietDescriptor(int *write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  *write_end = fds[1];
  return fds[0];
}

// Opens and programs the device; the descriptor, or a negative port result
// with the reason's errno in *err.
int OpenLine(const std::string &device, const LineSettings &line, bool xon_xoff, int *err) {
  *err = 0;
  if (!LineSettingsValid(line)) return PORT_BAD_SETTINGS;
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return errno == EBUSY ? PORT_IN_USE : PORT_OPEN_FAILED;
  }
  if (!isatty(fd)) {
    close(fd);
    *err = ENOTTY;
    return PORT_OPEN_FAILED;
  }
  // Exclusive use: the lock keeps out every program that asks (root
  // included); TIOCEXCL additionally refuses plain opens by other users.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    *err = EBUSY;
    return PORT_IN_USE;
  }
  (void)ioctl(fd, TIOCEXCL);
  int r = ApplyLine(fd, line, xon_xoff);
  if (r < 0) {
    (void)ioctl(fd, TIOCNXCL);
    close(fd);
    return r;
  }
  tcflush(fd, TCIOFLUSH);
  return fd;
}

// The line is ready for use at p->fd: held, and asked for low latency.
void TakeLine(SerialPort *p) {
  HoldLine(p->fd);
  p->low_latency = RequestLowLatency(p->fd, &p->saved_serial_flags);
}

size_t Queued(const SerialPort *p) { return p->tx.size() - p->tx_pos; }

// Registers the line for EPOLLOUT in the wake descriptor while bytes wait.
void ArmTxWake(SerialPort *p, bool on) {
  if (p->tx_wake < 0 || p->fd < 0 || on == p->tx_armed) return;
  if (on) {
    epoll_event ev{};
    ev.events = EPOLLOUT;
    ev.data.fd = p->fd;
    if (epoll_ctl(p->tx_wake, EPOLL_CTL_ADD, p->fd, &ev) != 0 && errno == EEXIST)
      epoll_ctl(p->tx_wake, EPOLL_CTL_MOD, p->fd, &ev);
  } else {
    epoll_ctl(p->tx_wake, EPOLL_CTL_DEL, p->fd, nullptr);
  }
  p->tx_armed = on;
}

void DropQueue(SerialPort *p) {
  p->tx.clear();
  p->tx_pos = 0;
  ArmTxWake(p, false);
}

// Puts the quiet descriptor in place of a dead line; what was queued for it
// goes with it.
void MarkLost(SerialPort *p) {
  if (p->status == PORT_LINE_LOST) return;
  DropQueue(p);
  (void)ioctl(p->fd, TIOCNXCL);
  p->low_latency = false;
  int write_end = -1;
  int quiet = QuietDescriptor(&write_end);
  if (quiet >= 0) {
    dup2(quiet, p->fd);  // closes the dead tty and releases its lock
    close(quiet);
    if (p->quiet_fd >= 0) close(p->quiet_fd);
    p->quiet_fd = write_end;
  }
  p->tx_armed = false;  // the registration went with the closed tty
  p->status = PORT_LINE_LOST;
}

// Tries the device again after a failed open or a lost line.
bool Reopen(SerialPort *p) {
  if (!p || p->status >= 0 || p->device.empty()) return Usable(p);
  int err = 0;
  int fd = OpenLine(p->device, p->line, p->xon_xoff, &err);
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
  p->tx_armed = false;
  p->status = PORT_OK;
  p->open_error = 0;
  TakeLine(p);
  if (p->dtr) ApplyDtr(p->fd, true);
  return true;
}

// Hands the kernel what it takes of the queue now. A partial write advances
// by exactly what was taken. False when the line turned out to be gone.
bool Flush(SerialPort *p) {
  if (!Usable(p)) return false;
  while (Queued(p) > 0) {
    ssize_t n = write(p->fd, p->tx.data() + p->tx_pos, Queued(p));
    if (n > 0) {
      p->tx_pos += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    MarkLost(p);  // the line refuses bytes for good (EIO after a hang-up, ...)
    return false;
  }
  if (Queued(p) == 0) {
    p->tx.clear();
    p->tx_pos = 0;
  } else if (p->tx_pos >= TX_QUEUE_SIZE) {
    p->tx.erase(p->tx.begin(), p->tx.begin() + static_cast<std::ptrdiff_t>(p->tx_pos));
    p->tx_pos = 0;
  }
  ArmTxWake(p, Queued(p) > 0);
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

// Waits up to ms (-1: no limit) for the descriptor to become readable, sending
// queued bytes as the line takes them meanwhile. False when the line is gone.
bool WaitReadable(SerialPort *p, int ms) {
  // A stop signal (SIGTERM, a hang-up) ends the program here, during a
  // download too, instead of after the whole exchange.
  dos::stop_point();
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  for (;;) {
    pollfd pfd[2] = {{p->fd, static_cast<short>(POLLIN | (Queued(p) > 0 ? POLLOUT : 0)), 0},
                     {dos::stop_wake_fd(), POLLIN, 0}};
    int wait_ms = ms;
    if (ms > 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    int r = poll(pfd, 2, wait_ms);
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
    if (pfd[0].revents & POLLOUT) {
      if (!Flush(p)) return false;
      if (!(pfd[0].revents & POLLIN)) {
        if (ms == 0 || (ms > 0 && Clock::now() >= deadline)) return true;
        continue;  // sent some; keep waiting for input
      }
    }
    return true;
  }
}

}  // namespace

SerialPort::~SerialPort() {
  ReleaseLine(this);
  if (fd >= 0) {
    LetGoLine(fd);
    close(fd);
  }
  if (tx_wake >= 0) close(tx_wake);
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

std::string PortOpenReason(const SerialPort *p) {
  if (!p) return "no port";
  if (p->status >= 0) return {};
  if (p->status == PORT_IN_USE) return "in use by another program";
  if (p->status == PORT_BAD_SETTINGS) return "line settings not possible";
  if (p->status == PORT_LINE_LOST) return "line lost";
  switch (p->open_error) {
    case EACCES:
    case EPERM:
      return "Permission denied \xC4 add your user to the group that owns the device (often dialout)";
    case ENOTTY: return "not a serial line";
    case EBUSY: return "in use by another program";
    case 0: return "cannot be opened";
    default: return std::strerror(p->open_error);
  }
}

std::unique_ptr<SerialPort> PortOpenDevice(const std::string &device, int32_t baud, char parity,
                                           int word_length, int stop_bits) {
  auto p = std::make_unique<SerialPort>();
  p->device = device;
  p->line = LineSettings{baud, parity, word_length, stop_bits};
  p->tx_wake = epoll_create1(EPOLL_CLOEXEC);
  int fd = OpenLine(device, p->line, false, &p->open_error);
  if (fd >= 0) {
    p->fd = fd;
    p->status = PORT_OK;
    TakeLine(p.get());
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
    p->open_error = ENODEV;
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
  Flush(p);  // what was written before goes out at the old rate where the line takes it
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

int WriteBufferGreenleaf(SerialPort *p, const void *bytes, size_t count) {
  if (!p) return PORT_NO_PORT;
  if (!Usable(p) && !Reopen(p)) return p->status;
  const uint8_t *b = static_cast<const uint8_t *>(bytes);
  p->tx.insert(p->tx.end(), b, b + count);
  if (Flush(p)) return static_cast<int>(count);
  // The line was found gone on this write (adapter pulled and plugged back
  // in): it is reopened at once, so this frame reaches the device there now.
  if (!Reopen(p)) return p->status;
  p->tx.insert(p->tx.end(), b, b + count);
  return Flush(p) ? static_cast<int>(count) : p->status;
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
  if (Queued(p) > 0) Flush(p);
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
  DropQueue(p);
  if (!Usable(p)) return p->status;
  tcflush(p->fd, TCOFLUSH);
  return PORT_OK;
}

int TXCount(const SerialPort *p) { return p ? static_cast<int>(Queued(p)) : 0; }

int PortSendQueued(SerialPort *p) {
  if (!p) return PORT_NO_PORT;
  if (Queued(p) == 0) return 0;
  if (!Flush(p)) return p->status;
  return static_cast<int>(Queued(p));
}

bool WaitTXRoom(SerialPort *p, size_t count, int32_t ms) {
  if (!p) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  for (;;) {
    if (Queued(p) > 0 && !Flush(p)) return false;
    if (!Usable(p)) return false;
    if (Queued(p) == 0 || Queued(p) + count <= TX_QUEUE_SIZE) return true;
    int wait_ms = -1;
    if (ms >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      wait_ms = static_cast<int>(left);
    }
    pollfd pfd{p->fd, POLLOUT, 0};
    int r = poll(&pfd, 1, wait_ms);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      Fill(p);
      MarkLost(p);
      return false;
    }
  }
}

int PortTxWakeFd(const SerialPort *p) { return p ? p->tx_wake : -1; }

int PortFd(const SerialPort *p) { return p ? p->fd : -1; }
