// The two maintenance commands with dialogs of their own: the TKL status
// switch and the whole-flash erase with its two confirmations.
#include <memory>

#include "link/maintenance.h"
#include "link/serial_port.h"
#include "shell/face.h"
#include "shell/dialog_helpers.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"
#include "tv/consts.h"
#include "tv/controls.h"

namespace {

// execView runs the dialog modally and returns the command that ended it.
ushort Run(TDialog *d) { return TProgram::deskTop->execView(d); }

}  // namespace

void TKLStatus() {
  DialogPtr d = CenteredDialog(40, 8, "TKL status");
  auto *radio = new TRadioButtons(TRect(3, 2, 37, 4),
                                  new TSItem("Disabled", new TSItem("Enabled", nullptr)));
  d->insert(radio);
  d->insert(new TButton(TRect(17, 5, 27, 7), "O~K~", cmOK, bfDefault));
  d->insert(new TButton(TRect(28, 5, 38, 7), "Cancel", cmCancel, bfNormal));
  d->selectNext(false);

  // The device is queried before the dialog is shown; a failed query preselects Disabled (0).
  tkl_settings = static_cast<int16_t>(GetTKLStatus());
  ushort value = static_cast<ushort>(tkl_settings);
  // The radio data is a ushort index in TSItem order: 0 is Disabled and 1 is Enabled.
  radio->setData(&value);
  // On Cancel nothing is sent, and tkl_settings keeps the value read from the device.
  if (Run(d.get()) == cmCancel) return;
  radio->getData(&value);
  tkl_settings = static_cast<int16_t>(value);
  // Bit 0 chooses the command: 1 sends "//" and 0 sends "/$".
  SetTKLStatus(tkl_settings & 1);
}

void EraseFlashSoftware() {
  {
    DialogPtr first = CenteredDialog(41, 10, "ERASE ENTIRE FLASHROM");
    first->insert(new TStaticText(TRect(2, 2, 40, 7),
                                  "If you select OK then the entire\n"
                                  "FlashROM wil be erased. This means\n"
                                  "that if TKL data, TKL program or\n"
                                  "wedge drivers are present they will\n"
                                  "be erased."));
    first->insert(new TButton(TRect(17, 7, 27, 9), "OK", cmOK, bfNormal));
    // Cancel is the default button, so pressing Enter straight away does not erase anything.
    first->insert(new TButton(TRect(27, 7, 37, 9), "~C~ancel", cmCancel, bfDefault));
    if (Run(first.get()) == cmCancel) return;
  }
  DialogPtr second = CenteredDialog(35, 7, "ERASE ENTIRE FLASHROM");
  second->insert(new TStaticText(TRect(2, 2, 34, 3), "\x03" "ARE YOU VERY SURE ?\n"));
  second->insert(new TButton(TRect(3, 4, 11, 6), "Yes", cmYes, bfNormal));
  second->insert(new TButton(TRect(14, 4, 20, 6), "~N~o", cmNo, bfNormal));
  second->insert(new TButton(TRect(23, 4, 31, 6), "~C~ancel", cmCancel, bfDefault));
  // Only Yes goes on; No and Cancel both return without erasing.
  if (Run(second.get()) != cmYes) return;
  SectorRange range = WholeFlashSectors(download_mode);
  auto box = std::make_unique<ProgressText>("Erasing Flash ROM");
  ClearRXBuffer(port);  // nothing received before counts for the first sector
  // The reset and the message follow only when all sectors were acknowledged; on failure this
  // function shows nothing.
  if (EraseMultipleSectors(range.first, range.last, box.get()) == 0) {
    SendReset();
    Tell("Flash erased", mfInformation);
  }
}
