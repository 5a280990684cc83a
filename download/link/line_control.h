// Line programming of an open tty: raw mode, any rate (termios2 with BOTHER),
// parity, word length, stop bits, XON/XOFF and DTR. Kept apart from the port
// object because the kernel's termios2 header cannot share a file with the C
// library's <termios.h>.
#pragma once
#include "link/serial_port.h"

// True when the settings are ones a UART can run (rate 50..4000000, parity
// N E O M S in either case, 5..8 data bits, 1 or 2 stop bits).
bool LineSettingsValid(const LineSettings &s);
// Control flags (c_cflag) of the line: receiver on, modem lines ignored,
// word length, stop bits, parity, and the rate given apart (BOTHER).
unsigned LineControlFlags(const LineSettings &s);
// Puts the tty in raw mode with these settings; 0 or PORT_BAD_SETTINGS.
int ApplyLine(int fd, const LineSettings &s, bool xon_xoff);
// Raises or lowers DTR; a tty without modem lines (a pseudo-terminal) is fine.
void ApplyDtr(int fd, bool on);

// The ioctl the low-latency requests go through (a test can play a driver).
using SerialIoctl = int (*)(int fd, unsigned long request, void *arg);
// Asks the driver to pass received bytes on at once (ASYNC_LOW_LATENCY through
// TIOCGSERIAL/TIOCSSERIAL; USB adapters otherwise hold them up to 16 ms). True
// when the flag was changed, with the flags before in *saved_flags; false when
// it was already set or the driver does not support it (pseudo-terminals).
bool RequestLowLatency(int fd, int *saved_flags, SerialIoctl io = nullptr);
// Puts the driver's low-latency flag back as it was in saved_flags.
void RestoreLowLatency(int fd, int saved_flags, SerialIoctl io = nullptr);
