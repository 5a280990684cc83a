#include "simulator.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pty_line.h"
#include "session.h"

namespace devsim {
namespace {

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

// SIGINT and SIGTERM stay blocked except inside ppoll, so a stop request never falls between
// the check and the wait.
sigset_t installStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &old);
  sigdelset(&old, SIGINT);
  sigdelset(&old, SIGTERM);
  return old;
}

bool makeLink(const std::string& link, const std::string& target, std::string& error) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      error = link + " exists and is not a symbolic link";
      return false;
    }
    ::unlink(link.c_str());
  }
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    error = "cannot link " + link + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

struct LinkRemover {
  std::string path;
  ~LinkRemover() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

timespec toTimespec(std::chrono::microseconds us) {
  return timespec{static_cast<time_t>(us.count() / 1'000'000), static_cast<long>(us.count() % 1'000'000) * 1000L};
}

// How long an answer may wait for a host that does not read before it is dropped.
constexpr auto kWriteGiveUp = std::chrono::seconds(5);

// Writes an answer to the non-blocking master; with `paceBaud` one byte per character time
// (10 bits). Waits only in ppoll, so a stop request ends it. Returns the bytes not sent.
std::size_t sendAnswer(int fd, std::span<const std::uint8_t> bytes, int paceBaud, const sigset_t& waitMask) {
  const auto byteTime = std::chrono::microseconds(paceBaud > 0 ? 10'000'000 / paceBaud : 0);
  const auto giveUp = Clock::now() + kWriteGiveUp;
  std::size_t done = 0;
  while (done < bytes.size() && !stopRequested && Clock::now() < giveUp) {
    const std::size_t chunk = paceBaud > 0 ? 1 : bytes.size() - done;
    const ssize_t n = ::write(fd, bytes.data() + done, chunk);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      if (paceBaud > 0) {
        const timespec ts = toTimespec(byteTime);
        ::ppoll(nullptr, 0, &ts, &waitMask);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;  // the host has gone; the answer is lost with it
    pollfd p{fd, POLLOUT, 0};
    const timespec ts = toTimespec(std::chrono::milliseconds(100));
    ::ppoll(&p, 1, &ts, &waitMask);
  }
  return bytes.size() - done;
}

}  // namespace

int runSimulator(const RunOptions& options) {
  const sigset_t waitMask = installStopHandlers();
  std::string error;

  Transcript transcript;
  if (!transcript.open(options.transcriptPath, error)) {
    std::fprintf(stderr, "devsim: %s\n", error.c_str());
    return 2;
  }
  FlashModel flash = makeFlash(options.device.flashBase, options.device.flashSize);
  if (!options.device.flashPreload.empty() && !preloadFlash(flash, options.device.flashPreload, error)) {
    std::fprintf(stderr, "devsim: %s\n", error.c_str());
    return 2;
  }
  PtyLine line;
  if (!openPtyLine(line, error)) {
    std::fprintf(stderr, "devsim: %s\n", error.c_str());
    return 2;
  }
  LinkRemover linkRemover;
  if (!options.linkPath.empty()) {
    if (!makeLink(options.linkPath, line.slavePath, error)) {
      std::fprintf(stderr, "devsim: %s\n", error.c_str());
      return 2;
    }
    linkRemover.path = options.linkPath;
  }
  std::printf("%s\n", line.slavePath.c_str());
  std::fflush(stdout);

  Session session(options.device, options.faults, std::move(flash), transcript, options.frameTimeout);
  transcript.event(std::string("device ") + kindName(options.device.kind) + " at " +
                   std::to_string(options.device.rate) + " baud on " + line.slavePath);

  bool hostClosed = false;
  std::uint8_t buffer[4096];
  while (!stopRequested) {
    if (!line.master || hostClosed) {
      // No reader on the other side (closed by the host, or by an injected hang-up): a closed
      // slave keeps the master readable with POLLHUP, so look again after a short sleep.
      if (line.master && hostClosed && options.exitOnHangup) break;
      const timespec nap = toTimespec(std::chrono::milliseconds(20));
      ::ppoll(nullptr, 0, &nap, &waitMask);
      if (line.master) {
        pollfd probe{line.master.get(), POLLIN, 0};
        if (::poll(&probe, 1, 0) >= 0 && !(probe.revents & POLLHUP)) hostClosed = false;
      } else if (options.exitOnHangup) {
        break;
      }
      continue;
    }

    std::chrono::milliseconds wait(-1);
    Clock::time_point since;
    if (session.pendingSince(since)) {
      const auto left = session.frameTimeout() - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
      wait = left.count() > 0 ? left : std::chrono::milliseconds(0);
    }
    pollfd pfd{line.master.get(), POLLIN, 0};
    const timespec ts = toTimespec(wait);
    const int ready = ::ppoll(&pfd, 1, wait.count() >= 0 ? &ts : nullptr, &waitMask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "devsim: poll: %s\n", std::strerror(errno));
      break;
    }
    session.idle(Clock::now());
    if (ready == 0) continue;

    if (pfd.revents & POLLIN) {
      const int rate = slaveLineRate(line.master.get());
      const ssize_t n = ::read(line.master.get(), buffer, sizeof buffer);
      if (n > 0) {
        const auto answers = session.receive(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), rate, Clock::now());
        for (const auto& a : answers) {
          const std::size_t lost = sendAnswer(line.master.get(), a.bytes, options.pace ? a.rate : 0, waitMask);
          if (lost != 0) transcript.event("answer cut short, " + std::to_string(lost) + " bytes not taken by the host");
        }
        if (session.hungUp()) {
          transcript.event("hang-up: line closed by the device");
          line.master.reset();
          // The pty's number may soon belong to another line: a host that
          // reopens the link must not reach a stranger's device.
          if (!linkRemover.path.empty()) ::unlink(linkRemover.path.c_str());
          linkRemover.path.clear();
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EIO && errno != EAGAIN) {
        std::fprintf(stderr, "devsim: read: %s\n", std::strerror(errno));
        break;
      }
      if (n == 0 || errno == EIO) pfd.revents |= POLLHUP;
    }
    if (pfd.revents & (POLLHUP | POLLERR)) {
      session.dropIncomplete();
      transcript.event("host closed the line");
      hostClosed = true;
    }
  }

  if (!options.flashPath.empty() && !saveFlash(session.flash(), options.flashPath, error)) {
    std::fprintf(stderr, "devsim: %s\n", error.c_str());
    return 2;
  }
  return 0;
}

}  // namespace devsim
