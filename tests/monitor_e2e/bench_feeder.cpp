// The device end for scripts/bench_monitor.sh: a pseudo-terminal whose slave
// is linked to a given path, streaming numbered text lines at a fixed byte
// rate once a start file appears. Writes never block: what the line cannot
// take at the moment it is due counts as lost, as on a UART whose receiver
// is not read in time. Whatever the program sends is read and counted.
//
//   bench_feeder LINK SECONDS RATE HOLD
//
// Waits for LINK.go, streams for SECONDS at RATE bytes per second, keeps the
// line open HOLD seconds more, then prints "written=N lost=M last=L echoed=E".
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Line n: its number, a run of letters and a few bytes above 0x7F.
std::string Line(long n) {
  char head[32];
  std::snprintf(head, sizeof head, "L%07ld ", n);
  std::string s = head;
  s += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
  s += static_cast<char>(0x80 + n % 0x80);
  s += "\r\n";
  return s;
}

long Drain(int fd) {
  long n = 0;
  char buf[4096];
  for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;) n += r;
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s LINK SECONDS RATE HOLD\n", argv[0]);
    return 2;
  }
  const std::string link = argv[1];
  const double seconds = std::atof(argv[2]);
  const double rate = std::atof(argv[3]);
  const double hold = std::atof(argv[4]);

  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("pty");
    return 1;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::unlink(link.c_str());
  if (::symlink(::ptsname(master), link.c_str()) != 0) {
    std::perror("symlink");
    return 1;
  }
  const std::string go = link + ".go";
  long echoed = 0;
  while (::access(go.c_str(), F_OK) != 0) {
    echoed += Drain(master);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  long written = 0, lost = 0, line_no = 0;
  std::string pending;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  for (auto now = start; now < end; now = Clock::now()) {
    // Bytes due by now at the line rate.
    const double elapsed = std::chrono::duration<double>(now - start).count();
    long due = static_cast<long>(elapsed * rate) - written - lost;
    while (due > 0) {
      if (pending.empty()) pending = Line(line_no++);
      long part = std::min<long>(due, static_cast<long>(pending.size()));
      ssize_t n = ::write(master, pending.data(), static_cast<size_t>(part));
      if (n < 0) n = 0;
      written += n;
      lost += part - n;   // the line moved on without them
      pending.erase(0, static_cast<size_t>(part));
      due -= part;
    }
    echoed += Drain(master);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto hold_end = Clock::now() + std::chrono::duration<double>(hold);
  while (Clock::now() < hold_end) {
    echoed += Drain(master);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("written=%ld lost=%ld last=L%07ld echoed=%ld\n", written, lost, line_no > 0 ? line_no - 1 : 0,
              echoed);
  ::unlink(link.c_str());
  ::close(master);
  return 0;
}
