#include "shell/rs232_params.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/device_link.h"
#include "shell/boxes.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"
#include "tv/controls.h"
#include "tv/window.h"

namespace {

// The dialog's own button commands (they end the modal state like Yes/No).
constexpr ushort cmParamsDefault = 12;
constexpr ushort cmParamsProtocol = 13;

long ReadDecimal(const char *text) {
  long value = std::strtol(text, nullptr, 10);  // saturates instead of overflowing
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return value;
}

TDialog *BuildParamsDialog() {
  auto *d = new TDialog(TRect(7, 2, 66, 19), "RS232 parameters");
  auto *port_line = new TInputLine(TRect(2, 2, 40, 3), 8);
  d->insert(port_line);
  d->insert(new TLabel(TRect(2, 1, 40, 2), "COM port (1..4)", port_line));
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

template <size_t N>
void Fill(char (&line)[N], const std::string &text) {
  size_t n = text.copy(line, N - 1);
  line[n] = '\0';
}

void SetParamsDefault() {
  stop_bits = 1;
  word_length = 8;
  parity = 'N';
  baudrate = (download_mode == JVK || download_mode == MZN) ? 19200 : 9600;
  port_number = 0;
}

}  // namespace

ParamsRecord ParamsFromSettings() {
  ParamsRecord rec{};
  // A value too long for its line (only from an edited DOWNLOAD.SET) is cut
  // to the line's length, as the input line itself would hold it.
  Fill(rec.stop_bits, std::to_string(stop_bits));
  Fill(rec.data_bits, std::to_string(word_length));
  Fill(rec.parity, std::string(1, parity));
  Fill(rec.baud, std::to_string(baudrate));
  Fill(rec.port, std::to_string(port_number + 1));
  return rec;
}

bool ParseParams(const ParamsRecord &rec, SerialParams &out) {
  long stop = ReadDecimal(rec.stop_bits);
  long bits = ReadDecimal(rec.data_bits);
  char par = rec.parity[0];
  long baud = ReadDecimal(rec.baud);
  long index = ReadDecimal(rec.port) - 1;
  // A negative rate is as meaningless as 0 and is refused with it.
  if (index < 0 || index > 3 || baud <= 0) return false;
  if (par != 'N' && par != 'E' && par != 'O') return false;
  if (bits < 5 || bits > 8) return false;
  if (stop < 1 || stop > 2) return false;
  out.stop_bits = static_cast<int16_t>(stop);
  out.word_length = static_cast<int16_t>(bits);
  out.parity = par;
  out.baudrate = static_cast<int32_t>(baud);
  out.port_number = static_cast<int16_t>(index);
  return true;
}

void SetParams() {
  TDialog *d = BuildParamsDialog();
  ParamsRecord rec = ParamsFromSettings();
  for (;;) {
    d->setData(&rec);
    ushort result = TProgram::deskTop->execView(d);
    if (result == cmParamsProtocol) {
      SetRS232Protocol();
      break;
    }
    if (result == cmParamsDefault) {
      SetParamsDefault();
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
  ClosePort();
  OpenPort();
}
