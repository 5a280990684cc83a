// The commands that belong to no device: family, screen size, About,
// change directory.
#include <cstdio>
#include <string>

#include "dos/drive.h"
#include "shell/app.h"
#include "shell/dialog_helpers.h"
#include "shell/globals.h"
#include "shell/subsystems.h"
#include "shell/usage.h"
#include "tv/chdir.h"
#include "tv/controls.h"
#include "tv/screen.h"
#include "tv/window.h"

// The index of the chosen radio button is stored in download_mode as it stands, so the order BCR,
// HHT, JVK, MZN is the mode numbering. Cancel leaves the mode, the line speed and the port as they
// were. On OK the status line and menu bar are redrawn, baudrate is set, and the port is closed
// and opened again.
void TMyApp::ChangeDownloadMode() {
  DialogPtr d = CenteredDialog(40, 10, "Change device");
  auto *family = new TRadioButtons(
      TRect(3, 2, 37, 6),
      new TSItem("BCR", new TSItem("HHT", new TSItem("JVK", new TSItem("MZN", nullptr)))));
  d->insert(family);
  d->insert(new TButton(TRect(17, 7, 27, 9), "O~K~", cmOK, bfDefault));
  d->insert(new TButton(TRect(28, 7, 38, 9), "Cancel", cmCancel, bfNormal));
  family->select();
  ushort value = static_cast<ushort>(download_mode);
  family->setData(&value);

  if (deskTop->execView(d.get()) != cmOK) return;
  family->getData(&value);
  download_mode = static_cast<int16_t>(value);
  d.reset();

  UpdateStatusLine();
  UpdateMenuBar();
  // Every OK sets the family's line speed, also when the family is unchanged.
  baudrate = (download_mode == JVK || download_mode == MZN) ? 19200 : 9600;
  ClosePort();
  OpenPort();
}

// ScreenSize holds the radio index: 0 for 25 lines, 1 for 43/50 lines. Only the smFont8x8 bit of
// the current mode is changed. If the 8x8 font is on and 0 is chosen, the bit is cleared. If it is
// off and 1 is chosen, the bit is set. Every other pair changes nothing.
void TMyApp::SetScreenSize() {
  DialogPtr d = CenteredDialog(40, 10, "Screen size");
  auto *size = new TRadioButtons(TRect(3, 2, 37, 4),
                                 new TSItem("~2~5 lines", new TSItem("~4~3/50 lines", nullptr)));
  d->insert(size);
  d->insert(new TButton(TRect(17, 5, 27, 7), "O~K~", cmOK, bfDefault));
  d->insert(new TButton(TRect(28, 5, 38, 7), "Cancel", cmCancel, bfNormal));
  size->select();
  const uint16_t old_size = ScreenSize;
  ushort value = old_size;
  size->setData(&value);

  if (deskTop->execView(d.get()) != cmOK) return;
  size->getData(&value);
  ScreenSize = value;
  d.reset();

  const ushort mode = TScreen::screenMode;
  if (mode & smFont8x8) {
    if (ScreenSize == 0) setScreenMode(mode & ~smFont8x8);
  } else if (ScreenSize == 1) {
    setScreenMode(mode | smFont8x8);
    // A zoom is sent only when the stored size moves from 0 to 1. Choosing 1 again after the 8x8
    // bit was cleared some other way sets the font but sends no zoom.
    if (old_size != 1) message(this, evCommand, cmZoom, nullptr);
  }
}

void ShowAboutBox() {
  DialogPtr d = CenteredDialog(39, 13, "About");
  // The first line of the heading depends on the device family: one text for BCR, another for
  // every other family.
  const char *program = download_mode == BCR ? "\x03" "BCR download program\n"
                                              : "\x03" "Terminal download program\n";
  std::string text = std::string(program) + "\x03\n\x03Version " + kProgramVersion + "\n\x03\n\x03Quorvex Instruments Limited";
  d->insert(new TStaticText(TRect(6, 2, 33, 9), text.c_str()));
  d->insert(new TButton(TRect(14, 10, 25, 12), " OK", cmOK, bfDefault));
  TProgram::deskTop->execView(d.get());
}

// The dialog's result is ignored.
void TMyApp::ChangeDir() {
  execDialog(new TChDirDialog(cdNormal, 0), nullptr);
  // Whatever the dialog did, curdir follows the current directory.
  std::string dir = dos::current_dos_path();
  // curdir is left as it was when the path is empty or would not fit with its terminating NUL. For
  // example, a path of sizeof curdir characters is refused.
  if (!dir.empty() && dir.size() < sizeof curdir) std::snprintf(curdir, sizeof curdir, "%s", dir.c_str());
}
