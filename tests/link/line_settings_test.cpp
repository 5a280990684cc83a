// The line as the kernel has it after opening and re-programming the port.
// Kept apart: the kernel's termios2 header cannot share a file with <termios.h>.
#include <asm/termios.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <linux/serial.h>

#include <vector>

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

// A serial driver as the low-latency request meets it: its flags, whether it
// knows the requests at all, and every request in order.
struct FakeDriver {
  bool supported = true;
  int flags = 0;
  std::vector<std::string> calls;
};
FakeDriver *driver = nullptr;

int FakeIoctl(int, unsigned long request, void *arg) {
  auto *info = static_cast<serial_struct *>(arg);
  if (request == TIOCGSERIAL) {
    driver->calls.push_back("get");
    if (!driver->supported) return -1;
    *info = serial_struct{};
    info->flags = driver->flags;
    return 0;
  }
  if (request == TIOCSSERIAL) {
    driver->calls.push_back("set " + std::to_string(info->flags));
    if (!driver->supported) return -1;
    driver->flags = info->flags;
    return 0;
  }
  driver->calls.push_back("other");
  return -1;
}

// On open the port asks the driver for low latency and on close puts the
// flag back as it was; a driver without the requests (a pseudo-terminal) or
// with the flag already set is left alone.
TEST(LineSettings, LowLatencyRequestedAndRestored) {
  const int other = ASYNC_SKIP_TEST;  // an unrelated flag that must survive
  struct Case {
    const char *name;
    bool supported;
    int flags_before;
    bool changed;
    std::vector<std::string> calls;
  } cases[] = {
      {"plain adapter", true, other, true,
       {"get", "set " + std::to_string(other | ASYNC_LOW_LATENCY), "get", "set " + std::to_string(other)}},
      {"already low latency", true, other | ASYNC_LOW_LATENCY, false, {"get"}},
      {"no such requests", false, 0, false, {"get"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FakeDriver d{c.supported, c.flags_before, {}};
    driver = &d;
    int saved = -1;
    EXPECT_EQ(RequestLowLatency(7, &saved, FakeIoctl), c.changed);
    if (c.changed) {
      EXPECT_EQ(d.flags & ASYNC_LOW_LATENCY, ASYNC_LOW_LATENCY);
      RestoreLowLatency(7, saved, FakeIoctl);
    }
    EXPECT_EQ(d.flags, c.flags_before);
    EXPECT_EQ(d.calls, c.calls);
    driver = nullptr;
  }
  // On a pseudo-terminal the request fails and the port opens all the same.
  Pty peer;
  auto p = PortOpenDevice(peer.path(), 9600, 'N', 8, 1);
  EXPECT_EQ(p->status, PORT_OK);
  EXPECT_FALSE(p->low_latency);
}

}  // namespace
