/*
 * Exits on a stop signal without losing work. CatchStopSignals registers EndOnSignal and adds the
 * wake descriptor to the application's watched descriptors. EndOnSignal saves the edited texts and
 * the settings first, then gives back the port and the terminal, and only then reports.
 */
#include "shell/signal_exit.h"

#include <cstdio>

#include "dos/stop_signals.h"
#include "editor/recovery_files.h"
#include "link/device_link.h"
#include "shell/globals.h"
#include "shell/settings.h"
#include "tv/app.h"
#include "tv/screen.h"

namespace {

void EndOnSignal(int) {
  const std::vector<RecoveryResult> kept = WriteRecoveryFiles();
  const bool settings_saved = WriteSettingsFile(setfile_name);
  ClosePort();
  // The terminal as it was before the program started.
  tv::stopScreen();
  // These reports are printed after stopScreen, so they land on the restored terminal and not
  // under the full screen.
  for (const RecoveryResult &r : kept) {
    if (r.file.empty())
      std::fprintf(stderr, "download: the unsaved text of %s could not be kept\n", r.window.c_str());
    else
      std::fprintf(stderr, "download: unsaved text of %s kept in %s\n", r.window.c_str(), r.file.c_str());
  }
  if (!settings_saved) std::fprintf(stderr, "download: Error while saving settings\n");
}

}  // namespace

void CatchStopSignals() {
  dos::catch_stop_signals(&EndOnSignal);
  // A negative descriptor means there is nothing to watch, so it is not added.
  if (dos::stop_wake_fd() >= 0) TProgram::addWatchFd(dos::stop_wake_fd());
}
