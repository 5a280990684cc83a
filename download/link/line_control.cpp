/*
 * Programs an open tty through the kernel's termios2 ioctls, with the line settings checked before
 * anything is changed. ApplyLine reads the current termios2, replaces the mode, control characters
 * and flags with raw-mode values, and gives both rates as plain numbers. ApplyDtr sets or clears
 * the DTR modem bit and ignores the result. RequestLowLatency and RestoreLowLatency are a pair:
 * the first records the driver flags before setting ASYNC_LOW_LATENCY, and the second puts back
 * only that bit. Both go through an ioctl the caller can supply, which defaults to the system
 * call.
 */
#include "link/line_control.h"

#include <asm/termios.h>
#include <linux/serial.h>
#include <cctype>

// <sys/ioctl.h> would pull in the C library's termios types, which clash with
// the kernel's; the prototype is all that is needed.
extern "C" int ioctl(int fd, unsigned long request, ...);

bool LineSettingsValid(const LineSettings &s) {
  // The cast to unsigned char keeps toupper defined for negative char values, so 'e' is accepted
  // the same as 'E'.
  char p = static_cast<char>(std::toupper(static_cast<unsigned char>(s.parity)));
  bool parity_ok = p == 'N' || p == 'E' || p == 'O' || p == 'M' || p == 'S';
  return s.baud >= 50 && s.baud <= 4000000 && parity_ok && s.word_length >= 5 &&
         s.word_length <= 8 && (s.stop_bits == 1 || s.stop_bits == 2);
}

unsigned LineControlFlags(const LineSettings &s) {
  // Any word length other than 5, 6 or 7 becomes CS8, so callers validate the settings first.
  tcflag_t size = s.word_length == 5 ? CS5 : s.word_length == 6 ? CS6 : s.word_length == 7 ? CS7 : CS8;
  // With BOTHER, the kernel takes c_ispeed and c_ospeed as plain numbers, so a rate such as 250000
  // works without a Bnnn constant.
  tcflag_t f = CREAD | CLOCAL | size | BOTHER;
  if (s.stop_bits == 2) f |= CSTOPB;
  switch (std::toupper(static_cast<unsigned char>(s.parity))) {
    case 'E': f |= PARENB; break;
    case 'O': f |= PARENB | PARODD; break;
    // With CMSPAR the parity bit is fixed: PARODD makes it 1 (mark), and without PARODD it is 0
    // (space).
    case 'M': f |= PARENB | CMSPAR | PARODD; break;
    case 'S': f |= PARENB | CMSPAR; break;
    default: break;
  }
  return f;
}

int ApplyLine(int fd, const LineSettings &s, bool xon_xoff) {
  if (!LineSettingsValid(s)) return PORT_BAD_SETTINGS;
  struct termios2 t {};
  // The current settings are read first, so fields not set below keep the driver's values.
  if (ioctl(fd, TCGETS2, &t) != 0) return PORT_BAD_SETTINGS;

  t.c_iflag = xon_xoff ? (IXON | IXOFF) : 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag = LineControlFlags(s);
  t.c_ispeed = static_cast<speed_t>(s.baud);
  t.c_ospeed = static_cast<speed_t>(s.baud);
  // Every control character is cleared, and only the ones this line needs are set afterwards.
  for (auto &c : t.c_cc) c = 0;
  // One byte minimum: a nonblocking read then says "nothing yet" (EAGAIN)
  // and keeps 0 for a hung-up line.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // DC1 and DC3 act as XON and XOFF, but only when IXON and IXOFF are set above.
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  if (ioctl(fd, TCSETS2, &t) != 0) return PORT_BAD_SETTINGS;
  return PORT_OK;
}

void ApplyDtr(int fd, bool on) {
  int bits = TIOCM_DTR;
  (void)ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

namespace {

// Adapts the variadic ioctl to the SerialIoctl signature.
int SystemIoctl(int fd, unsigned long request, void *arg) { return ioctl(fd, request, arg); }

}  // namespace

bool RequestLowLatency(int fd, int *saved_flags, SerialIoctl io) {
  if (io == nullptr) io = SystemIoctl;
  serial_struct info {};
  if (io(fd, TIOCGSERIAL, &info) != 0) return false;
  // When the flag is already set, saved_flags is left untouched and false is returned, so the
  // caller never clears a flag it did not set.
  if (info.flags & ASYNC_LOW_LATENCY) return false;
  *saved_flags = info.flags;
  info.flags |= ASYNC_LOW_LATENCY;
  return io(fd, TIOCSSERIAL, &info) == 0;
}

void RestoreLowLatency(int fd, int saved_flags, SerialIoctl io) {
  if (io == nullptr) io = SystemIoctl;
  serial_struct info {};
  if (io(fd, TIOCGSERIAL, &info) != 0) return;
  // Only the low-latency bit comes from saved_flags; every other flag stays as the driver reports
  // it now.
  info.flags = (info.flags & ~ASYNC_LOW_LATENCY) | (saved_flags & ASYNC_LOW_LATENCY);
  (void)io(fd, TIOCSSERIAL, &info);
}
