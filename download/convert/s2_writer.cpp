/*
 * Formats S-records. FormatS2Record builds one S2 line with a 24-bit address, and WriteS2Image
 * writes the header, then the input as 18-byte records at rising addresses.
 */
#include "convert/s2_writer.h"

#include <array>

namespace {

void AppendHexByte(std::string &s, uint8_t b) {
  static constexpr char digits[] = "0123456789ABCDEF";
  s += digits[b >> 4];
  s += digits[b & 0x0F];
}

}  // namespace

std::string FormatS2Record(uint32_t address, std::span<const uint8_t> data) {
  // The count covers 3 address bytes, the data and the checksum; 18 data bytes give 22 (0x16).
  const auto count = static_cast<uint8_t>(data.size() + 4);  // address, data, checksum
  const std::array<uint8_t, 3> addr{static_cast<uint8_t>(address >> 16),
                                    static_cast<uint8_t>(address >> 8),
                                    static_cast<uint8_t>(address)};
  std::string line = "S2";
  line.reserve(4 + 2 * (count + 1) + 1);
  unsigned sum = count;
  AppendHexByte(line, count);
  for (uint8_t b : addr) {
    AppendHexByte(line, b);
    sum += b;
  }
  for (uint8_t b : data) {
    AppendHexByte(line, b);
    sum += b;
  }
  // The checksum is the ones' complement of the low byte of count + address + data. For example, a
  // sum of 0x1234 gives 0xFF - 0x34 = 0xCB.
  AppendHexByte(line, static_cast<uint8_t>(0xFF - (sum & 0xFF)));
  line += '\n';
  return line;
}

bool WriteS2Header(std::FILE *out) {
  return std::fputs(kS2Header, out) >= 0 && std::fputc('\n', out) != EOF;
}

bool WriteS2Image(std::FILE *in, std::FILE *out, uint32_t base) {
  if (!WriteS2Header(out)) return false;
  std::array<uint8_t, kS2MaxDataBytes> chunk{};
  uint32_t address = base;
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
    if (got > 0) {
      const std::string line = FormatS2Record(address, std::span(chunk.data(), got));
      if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
      // A short read ends the loop below, so the full-size step is only ever followed by another
      // record after a full chunk.
      address += kS2MaxDataBytes;
    }
    if (got < chunk.size()) return !std::ferror(in);
  }
}
