#include "dos/speaker.h"

#include <fcntl.h>
#include <unistd.h>

#include "dos/clock.h"

namespace dos {

namespace {

std::function<void(unsigned)> &bell_sink() {
  static std::function<void(unsigned)> sink;
  return sink;
}

void ring_terminal_bell() {
  // The controlling terminal, not stdout: the bell must not land in a pipe or
  // file, and no terminal (a daemon, a test) means no sound at all.
  int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  const char bel = '\a';
  ssize_t ignored = ::write(fd, &bel, 1);
  (void)ignored;
  ::close(fd);
}

}  // namespace

void sound(unsigned hz) {
  if (hz == 0) return;
  if (bell_sink())
    bell_sink()(hz);
  else
    ring_terminal_bell();
}

void nosound() {}

void beep(unsigned hz, unsigned ms) {
  sound(hz);
  delay(ms);
  nosound();
}

void set_bell_sink(std::function<void(unsigned hz)> sink) { bell_sink() = std::move(sink); }

}  // namespace dos
