// Sleeping until the terminal or a watched descriptor has input.
#include <poll.h>
#include <cerrno>
#include <vector>
#include "dos/stop_signals.h"
#include "tv/screen.h"

namespace tv {

WaitResult waitReadable(int inputFd, const std::vector<int> &extraFds, int timeoutMs,
                        const volatile int *interruptFlag) {
  std::vector<pollfd> fds;
  if (inputFd >= 0) fds.push_back({inputFd, POLLIN, 0});
  for (int fd : extraFds) fds.push_back({fd, POLLIN, 0});
  for (;;) {
    if (interruptFlag && *interruptFlag) return WaitResult::interrupted;
    // A stop signal goes before a terminal that keeps reporting input (a
    // hung-up terminal is always "readable"), so the program gets to end.
    if (dos::stop_signal() != 0 && !extraFds.empty()) return WaitResult::watched;
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n < 0) {
      if (errno == EINTR) {
        if (interruptFlag && *interruptFlag) return WaitResult::interrupted;
        continue;
      }
      return WaitResult::timeout;
    }
    if (n == 0) return WaitResult::timeout;
    size_t first = 0;
    if (inputFd >= 0) {
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return WaitResult::input;
      first = 1;
    }
    bool stale = false;
    for (size_t i = first; i < fds.size(); ++i) {
      if (fds[i].revents & POLLNVAL) {   // closed without removeWatchFd: ignore it
        fds[i].fd = -1;
        stale = true;
      } else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        return WaitResult::watched;
      }
    }
    if (!stale) return WaitResult::timeout;
  }
}

}  // namespace tv

// Non-blocking fetch of the next key or mouse event from the screen driver
// (either kind, whichever comes first).
void TEvent::getKeyEvent() {
  what = evNothing;
  if (tv::ScreenDriver *d = tv::screenDriver()) {
    if (!d->getEvent(*this, 0)) what = evNothing;
  }
}

void TEvent::getMouseEvent() { getKeyEvent(); }
