/*
 * Relays bytes between a pseudo-terminal the program opens and the device's line, holding back
 * each byte the program writes until its 10-bit frame would have passed at the rate the program
 * set. start opens the pseudo-terminal master, a second handle on its program side, and the
 * device's line, sets both line ends to raw 9600, and only then runs relay on its own thread. stop
 * raises stop_, joins that thread and closes all three descriptors. Only relay writes wire_us_ and
 * bytes_; the header's accessors read them atomically from other threads.
 */
#include "paced_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>

namespace {

using Clock = std::chrono::steady_clock;

// A failed ioctl gives 0, which relay turns into 9600 wherever a rate is needed.
int RateOf(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  return static_cast<int>(t.c_ospeed);
}

// Raw 8N1 at any rate (BOTHER), so devsim reads the rate the program chose.
bool SetRaw(int fd, int baud) {
  // Reading first keeps the fields not set below; input, output and local processing are cleared
  // so every byte passes as it is, and VMIN 1 with VTIME 0 lets a read return as soon as one byte
  // is there.
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = t.c_ospeed = static_cast<speed_t>(baud);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace

bool PacedLine::start(const std::string &device_path) {
  // Every descriptor is non-blocking, so relay's reads and writes never hold up a loop that must
  // also wake for due bytes and for stop_.
  host_master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (host_master_ < 0 || grantpt(host_master_) != 0 || unlockpt(host_master_) != 0) {
    error_ = "no pseudo-terminal";
    return false;
  }
  host_path_ = ptsname(host_master_);
  host_keep_ = open(host_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  device_ = open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (host_keep_ < 0 || device_ < 0 || !SetRaw(host_keep_, 9600) || !SetRaw(device_, 9600)) {
    error_ = "cannot open the line ends";
    return false;
  }
  // The thread starts only after every descriptor is open, so a failed start leaves nothing for
  // stop to join.
  thread_ = std::thread([this] { relay(); });
  return true;
}

void PacedLine::stop() {
  // relay checks stop_ at least every 20 ms, so the join waits at most about one poll period.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (int *fd : {&host_master_, &host_keep_, &device_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void PacedLine::relay() {
  struct Pending {
    uint8_t byte;
    int rate;
    Clock::time_point due;
  };
  std::deque<Pending> out;  // program -> device, each byte at its time
  // line_free is when the line finishes the last byte queued so far; device_rate is the rate last
  // set on the device's line.
  Clock::time_point line_free = Clock::now();
  int device_rate = 9600;
  uint8_t buf[4096];
  while (!stop_) {
    // Sleep until the next byte is due (to the microsecond), a byte arrives, or 20 ms.
    long wait_us = 20'000;
    if (!out.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(out.front().due - Clock::now()).count();
      // Overdue bytes give a negative left, clamped to 0; a byte due in 1,250 µs gives a 1,250 µs
      // wait, and nothing queued gives 20 ms.
      wait_us = std::max<long>(0, std::min<long>(left, wait_us));
    }
    // 1,250 µs becomes {0 s, 1,250,000 ns}.
    const timespec wait{wait_us / 1'000'000, (wait_us % 1'000'000) * 1000};
    pollfd p[2] = {{host_master_, POLLIN, 0}, {device_, POLLIN, 0}};
    ppoll(p, 2, &wait, nullptr);
    if (p[0].revents & POLLIN) {
      ssize_t n = read(host_master_, buf, sizeof buf);
      const int rate = RateOf(host_master_);
      for (ssize_t i = 0; i < n; ++i) {
        // 10 bits a byte: at 9600 that is 10,000,000 / 9600 = 1041 µs, at 19200 it is 520 µs.
        const auto byte_time = std::chrono::microseconds(10'000'000 / (rate > 0 ? rate : 9600));
        // Starting from now after an idle spell means a burst never inherits old slots; three
        // bytes read at t at 9600 fall due at t+1041, t+2082 and t+3123 µs.
        line_free = std::max(line_free, Clock::now()) + byte_time;
        // Each byte keeps the rate in force when it was read, so the device's line changes speed
        // only when the first byte at the new rate goes out, after the earlier ones.
        out.push_back({buf[i], rate, line_free});
        wire_us_ += byte_time.count();
        ++bytes_;
      }
    }
    if (p[1].revents & POLLIN) {
      // The answers come already timed by devsim --pace.
      ssize_t n = read(device_, buf, sizeof buf);
      if (n > 0) {
        const int rate = device_rate > 0 ? device_rate : 9600;
        // Answers pass straight through, counted at the device line's current rate, since devsim
        // already paced them.
        wire_us_ += n * (10'000'000L / rate);
        bytes_ += n;
        ssize_t done = 0;
        // The master is non-blocking, so a partial or refused write loops until every byte is
        // through, giving up only when stopping.
        while (done < n) {
          ssize_t w = write(host_master_, buf + done, static_cast<size_t>(n - done));
          if (w > 0) done += w;
          else if (stop_) break;
        }
      }
    }
    const auto now = Clock::now();
    while (!out.empty() && out.front().due <= now) {
      // The device's line is switched before the byte that carries a new rate, never in the middle
      // of the older bytes.
      if (out.front().rate != device_rate && out.front().rate > 0) {
        device_rate = out.front().rate;
        SetRaw(device_, device_rate);
      }
      // A byte that could not be written stays at the front and is tried again on the next pass.
      if (write(device_, &out.front().byte, 1) != 1) break;
      out.pop_front();
    }
  }
}
