// termios2 lives in the kernel's header, which cannot be mixed with <termios.h>; this file
// uses the kernel's definitions only.
#include "pty_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace devsim {

// The held descriptor is closed before the new one is adopted. The default argument of -1 just
// closes it and leaves the object empty.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool openPtyLine(PtyLine& line, std::string& error) {
  // Holding the master in UniqueFd closes it on every early return below, and `line` is written
  // only once all steps succeed.
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!master) {
    error = std::string("posix_openpt: ") + std::strerror(errno);
    return false;
  }
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    error = std::string("unlockpt: ") + std::strerror(errno);
    return false;
  }
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) {
    error = std::string("ptsname: ") + std::strerror(errno);
    return false;
  }
  // Termios requests on a master act on its slave.
  struct termios2 t {};
  if (::ioctl(master.get(), TCGETS2, &t) != 0) {
    error = std::string("TCGETS2: ") + std::strerror(errno);
    return false;
  }
  // Clearing the break, parity-mark, CR/NL translation and XON/XOFF flags keeps bytes such as
  // 0x0D, 0x11 and 0x13 from being altered or swallowed.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  // With VMIN 1 and VTIME 0, a read is satisfied as soon as one byte is there, with no inter-byte
  // timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::ioctl(master.get(), TCSETS2, &t) != 0) {
    error = std::string("TCSETS2: ") + std::strerror(errno);
    return false;
  }
  line.master = std::move(master);
  line.slavePath = name;
  return true;
}

int slaveLineRate(int masterFd) {
  struct termios2 t {};
  // Only the output speed is reported; the input speed is not consulted.
  if (::ioctl(masterFd, TCGETS2, &t) != 0) return 0;
  return static_cast<int>(t.c_ospeed);
}

}  // namespace devsim
