// The line as the kernel has it after opening and re-programming the port.
// Kept apart: the kernel's termios2 header cannot share a file with <termios.h>.
#include <asm/termios.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "link/line_control.h"
#include "link/serial_port.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace {

// A pseudo-terminal without <pty.h>, which brings the C library's termios.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) name = ptsname(master);
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
  const std::string &path() const { return name; }
  int master = -1;
  std::string name;
};

struct termios2 LineOf(const SerialPort *p) {
  struct termios2 t {};
  EXPECT_EQ(ioctl(PortFd(p), TCGETS2, &t), 0);
  return t;
}

TEST(LineSettings, RatesParityWordLengthStopBits) {
  Pty peer;
  auto p = PortOpenDevice(peer.path(), 9600, 'N', 8, 1);
  ASSERT_EQ(p->status, PORT_OK);
  struct Case {
    int32_t baud;
    char parity;
    int bits, stop;
    tcflag_t size, parity_flags;
  } cases[] = {
      {9600, 'N', 8, 1, CS8, 0},
      {10472, 'n', 8, 1, CS8, 0},
      {38400, 'E', 7, 2, CS7, PARENB},
      {19200, 'o', 6, 1, CS6, PARENB | PARODD},
      {1200, 'M', 5, 1, CS5, PARENB | PARODD | CMSPAR},
      {115200, 's', 7, 1, CS7, PARENB | CMSPAR},
  };
  for (const auto &c : cases) {
    tcflag_t flags = LineControlFlags({c.baud, c.parity, c.bits, c.stop});
    EXPECT_EQ(flags & CSIZE, c.size) << c.baud;
    EXPECT_EQ(flags & (PARENB | PARODD | CMSPAR), c.parity_flags) << c.baud;
    EXPECT_EQ((flags & CSTOPB) != 0, c.stop == 2) << c.baud;
    EXPECT_EQ(flags & (CBAUD | CREAD | CLOCAL), static_cast<tcflag_t>(BOTHER | CREAD | CLOCAL));

    // A pseudo-terminal keeps the rate and stop bits (it forces 8 bits, no parity).
    ASSERT_EQ(PortSetGreenleaf(p.get(), c.baud, c.parity, c.bits, c.stop), PORT_OK) << c.baud;
    struct termios2 t = LineOf(p.get());
    EXPECT_EQ(t.c_ospeed, static_cast<speed_t>(c.baud));
    EXPECT_EQ(t.c_ispeed, static_cast<speed_t>(c.baud));
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop == 2) << c.baud;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << "raw";
  }
  // A rate the line cannot run leaves the line as it was.
  EXPECT_EQ(PortSetGreenleaf(p.get(), 9600, 'Q', 8, 1), PORT_BAD_SETTINGS);
  EXPECT_EQ(LineOf(p.get()).c_ospeed, 115200u);
}

TEST(LineSettings, XonXoffFollowsTheFlag) {
  Pty peer;
  auto p = PortOpenDevice(peer.path(), 19200, 'N', 8, 1);
  EXPECT_EQ(LineOf(p.get()).c_iflag & (IXON | IXOFF), 0u);
  UseXonXoffGreenleaf(p.get(), 1);
  EXPECT_EQ(LineOf(p.get()).c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  // Kept when the line is re-programmed.
  PortSetGreenleaf(p.get(), 9600, 'E', 7, 1);
  EXPECT_EQ(LineOf(p.get()).c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  UseXonXoffGreenleaf(p.get(), 0);
  EXPECT_EQ(LineOf(p.get()).c_iflag & (IXON | IXOFF), 0u);
}

}  // namespace
