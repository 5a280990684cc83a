// download started as a process on a pseudo-terminal of its own (standard
// input and output), its standard error on a pipe: what it showed on the
// terminal, what it said on stderr, how it ended, and whether it left the
// terminal's settings and its COM port alone.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace terminal_e2e {

struct PtyRunResult {
  int status = -1;          // exit status; -1 when it had to be killed or did not start
  std::string terminal;     // every byte written to the terminal, '\r' removed
  std::string err;          // standard error
  bool termios_kept = false;  // the terminal's settings as before the start
  bool port_opened = false;   // the COM1 device was opened
  bool settings_written = false;  // DOWNLOAD.SET appeared beside the program
  double cpu_seconds = 0;         // processor time the program used
};

// Copies the program into a fresh directory and runs it there with args and
// the given environment additions (COM1 is set to a pseudo-terminal of the
// runner's own). Waits at most timeout_ms. With hang_up_after given, the
// terminal goes away (both sides closed) once it has shown that text.
PtyRunResult RunOnPty(const std::vector<std::string> &args,
                      const std::vector<std::pair<std::string, std::string>> &env, int timeout_ms = 4000,
                      const char *hang_up_after = nullptr);

}  // namespace terminal_e2e
