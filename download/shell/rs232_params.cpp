#include "shell/rs232_params.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "shell/globals.h"

namespace {

long ReadDecimal(const char *text) {
  long value = std::strtol(text, nullptr, 10);  // saturates instead of overflowing
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return value;
}

template <size_t N>
void Fill(char (&line)[N], const std::string &text) {
  size_t n = text.copy(line, N - 1);
  line[n] = '\0';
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
