// The monitor's data format and the XON/XOFF protocol setting.
#include "link/serial_port.h"
#include "monitor/terminal_view.h"
#include "shell/dialog_helpers.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"
#include "tv/consts.h"
#include "tv/controls.h"
#include "tv/window.h"

namespace {

// Radio button index of each data format, and back.
ushort FormatIndex(uint16_t status) {
  switch (status & kFormatMask) {
    case kFormatNormal: return 0;
    case kFormatHex: return 1;
    default: return 2;  // ASCII (bit 2 set)
  }
}

constexpr uint16_t kFormatOfIndex[3] = {kFormatNormal, kFormatHex, kFormatAscii};

}  // namespace

void SetRS232Format() {
  DialogPtr d = CenteredDialog(40, 9, "Data format");
  auto *radio = new TRadioButtons(
      TRect(3, 2, 37, 5),
      new TSItem("Normal", new TSItem("Hexadecimal", new TSItem("ASCII", nullptr))));
  d->insert(radio);
  d->insert(new TButton(TRect(17, 6, 27, 8), "O~K~", cmOK, bfDefault));
  d->insert(new TButton(TRect(28, 6, 38, 8), "Cancel", cmCancel, bfNormal));
  d->selectNext(false);

  ushort choice = FormatIndex(RS232MonStatus);
  radio->setData(&choice);
  if (TProgram::deskTop->execView(d.get()) != cmOK) return;  // Cancel, Esc, close icon
  radio->getData(&choice);
  if (choice > 2) return;
  // Later bytes only: what the terminal already shows stays as it is.
  RS232MonStatus = static_cast<uint16_t>((RS232MonStatus & kMonitorOpenBit) | kFormatOfIndex[choice]);
}

void SetRS232Protocol() {
  DialogPtr d = CenteredDialog(40, 7, "Protocol settings");
  auto *boxes = new TCheckBoxes(TRect(3, 2, 37, 3), new TSItem("XON XOFF", nullptr));
  d->insert(boxes);
  d->insert(new TButton(TRect(17, 4, 27, 6), "O~K~", cmOK, bfDefault));
  d->insert(new TButton(TRect(28, 4, 38, 6), "Cancel", cmCancel, bfNormal));
  d->selectNext(false);

  ushort value = static_cast<ushort>(protocol_settings & 1);
  boxes->setData(&value);
  if (TProgram::deskTop->execView(d.get()) != cmOK) return;  // Cancel, Esc, close icon
  boxes->getData(&value);
  protocol_settings = static_cast<int16_t>(value & 1);
  UseXonXoffGreenleaf(port, protocol_settings & 1);
}
