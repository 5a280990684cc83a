#include "editor/dos_shell.h"

#include <cstdio>

#include "dos/process.h"
#include "tv/app.h"

void DosShell() {
  TProgram *app = TProgram::application;
  app->suspend();
  dos::clear_screen();
  std::fputs("Type EXIT to return...", stdout);
  std::fflush(stdout);
  dos::run_command_interpreter();
  app->resume();
  app->redraw();
}
