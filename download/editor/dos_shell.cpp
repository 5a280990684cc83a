#include "editor/dos_shell.h"

#include <csignal>
#include <cstdio>

#include "dos/process.h"
#include "tv/app.h"

namespace {

// While the interpreter runs, Ctrl-C and Ctrl-\ typed at it reach this
// program too (same terminal, same process group): ignore them here, as the
// C library's system() does, so only the interpreter's own command stops.
class IgnoreTerminalSignals {
public:
  IgnoreTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~IgnoreTerminalSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  IgnoreTerminalSignals(const IgnoreTerminalSignals &) = delete;
  IgnoreTerminalSignals &operator=(const IgnoreTerminalSignals &) = delete;

private:
  struct sigaction oldInt_ {}, oldQuit_ {};
};

}  // namespace

void DosShell() {
  TProgram *app = TProgram::application;
  app->suspend();
  dos::clear_screen();
  std::fputs("Type EXIT to return...", stdout);
  std::fflush(stdout);
  {
    IgnoreTerminalSignals guard;
    dos::run_command_interpreter();
  }
  app->resume();
  app->redraw();
}
