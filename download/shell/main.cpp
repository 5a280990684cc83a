// Entry of download: "/D" flag, program directory and file names, the one
// application object, and the start directory restored at exit.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/subcommands.h"
#include "dos/drive.h"
#include "shell/app.h"
#include "shell/globals.h"
#include "shell/signal_exit.h"
#include "shell/startup.h"
#include "shell/usage.h"

int main(int argc, char **argv) {
  // "download load FILE" and the like run without a screen.
  if (argc > 1 && IsSubcommand(argv[1])) return RunSubcommand(argc, argv);
  if (const int status = HandleInfoOptions(argc, argv); status >= 0) return status;
  ScanArguments(argc, argv);

  const int start_drive = dos::current_drive();
  const std::string start_dir = dos::current_linux_path();

  if (!SetProgramFiles(argc > 0 ? argv[0] : nullptr)) {
    std::fputs("download: the program's directory name is too long\n", stderr);
    return 1;
  }

  CatchStopSignals();
  auto *app = new TMyApp;
  XLT_Commander = app;
  app->run();
  TObject::destroy(app);
  XLT_Commander = nullptr;

  // Errors are ignored: the directory may be gone by now.
  dos::select_drive(start_drive);
  if (!start_dir.empty() && ::chdir(start_dir.c_str()) != 0) {
  }
  return 0;
}
