// The "RS232 parameters" dialog.
#include <string>

#include "link/device_link.h"
#include "link/serial_port.h"
#include "shell/boxes.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "shell/rs232_params.h"
#include "tv/app.h"
#include "tv/controls.h"
#include "tv/window.h"

namespace {

// The dialog's own button commands (they end the modal state like Yes/No).
constexpr ushort cmParamsDefault = 12;
constexpr ushort cmParamsProtocol = 13;

// The input lines are inserted in ParamsRecord's field order with matching lengths, because
// setData and getData copy the record through them in that order. Each label follows its line.
TDialog *BuildParamsDialog() {
  auto *d = new TDialog(TRect(7, 2, 66, 19), "RS232 parameters");
  auto *port_line = new TInputLine(TRect(2, 2, 40, 3), 8);
  d->insert(port_line);
  d->insert(new TLabel(TRect(2, 1, 40, 2), "COM port (1..4)", port_line));
  // The device file behind the configured port (COMn from the environment).
  const std::string mapped = "COM" + std::to_string(port_number + 1) + " = " + ComDevicePath(port_number);
  d->insert(new TStaticText(TRect(2, 3, 57, 4), mapped.c_str()));
  auto *baud_line = new TInputLine(TRect(2, 5, 40, 6), 8);
  d->insert(baud_line);
  d->insert(new TLabel(TRect(2, 4, 40, 5), "Baudrate", baud_line));
  auto *parity_line = new TInputLine(TRect(2, 8, 40, 9), 8);
  d->insert(parity_line);
  d->insert(new TLabel(TRect(2, 7, 40, 8), "Parity (N,E,O)", parity_line));
  auto *bits_line = new TInputLine(TRect(2, 11, 40, 12), 12);
  d->insert(bits_line);
  d->insert(new TLabel(TRect(2, 10, 40, 11), "Nr. of databits (5..8)", bits_line));
  auto *stop_line = new TInputLine(TRect(2, 14, 40, 15), 8);
  d->insert(stop_line);
  d->insert(new TLabel(TRect(2, 13, 40, 14), "Nr. of stopbits (1..2)", stop_line));
  d->insert(new TButton(TRect(42, 5, 57, 7), "~C~ancel", cmCancel, bfNormal));
  d->insert(new TButton(TRect(42, 8, 57, 10), "~D~efault", cmParamsDefault, bfNormal));
  d->insert(new TButton(TRect(42, 14, 57, 16), "~S~et protocol", cmParamsProtocol, bfNormal));
  d->insert(new TButton(TRect(42, 2, 57, 4), "~O~K", cmOK, bfDefault));
  return d;
}

// Uses the same line values as SetSettingsDefault but leaves the family as it is: JVK and MZN get
// 19200 baud, the others 9600.
void SetParamsDefault() {
  stop_bits = 1;
  word_length = 8;
  parity = 'N';
  baudrate = (download_mode == JVK || download_mode == MZN) ? 19200 : 9600;
  port_number = 0;
}

}  // namespace

// The same dialog is shown round after round, refilled from rec each time, until OK with
// acceptable values, Cancel or Set protocol. After a refused OK, rec holds the typed text, so the
// next round shows it again for correction.
void SetParams() {
  TDialog *d = BuildParamsDialog();
  ParamsRecord rec = ParamsFromSettings();
  for (;;) {
    d->setData(&rec);
    ushort result = TProgram::deskTop->execView(d);
    // Set protocol leaves without reading the lines, so anything typed in the dialog is dropped.
    if (result == cmParamsProtocol) {
      SetRS232Protocol();
      break;
    }
    if (result == cmParamsDefault) {
      SetParamsDefault();
      // Default changes the globals at once; a later Cancel does not undo it.
      rec = ParamsFromSettings();
      continue;
    }
    if (result != cmOK) break;  // Cancel, Esc or the close icon
    d->getData(&rec);
    SerialParams p{};
    if (ParseParams(rec, p)) {
      stop_bits = p.stop_bits;
      word_length = p.word_length;
      parity = p.parity;
      baudrate = p.baudrate;
      port_number = p.port_number;
      break;
    }
    MessageBox("Wrong data, try again", mfError);
  }
  TObject::destroy(d);
  // The port is closed and reopened on every way out, Cancel included, so it always runs with the
  // current globals.
  ClosePort();
  OpenPort();
}
