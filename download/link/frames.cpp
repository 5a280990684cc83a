/*
 * Builds the byte frames sent to the device. ASCII commands start with ESC and end with CR: menu
 * codes, XLT commands and hex data blocks. Binary frames start with DLE STX 'MZN' and a command
 * byte, and end with DLE ETX and an XOR check byte over everything before it. Binary payload bytes
 * equal to DLE are written twice.
 */
#include "link/frames.h"

#include <cstdio>
#include <cstring>

// XOR of all the bytes; a count of 0 gives 0. For example, 0x10 ^ 0x02 = 0x12.
uint8_t GetBcc(const uint8_t *bytes, size_t count) {
  uint8_t bcc = 0;
  for (size_t i = 0; i < count; ++i) bcc ^= bytes[i];
  return bcc;
}

void AddByte(uint8_t *&pos, uint8_t b) {
  *pos++ = b;
  // The caller's buffer needs room for two bytes for each byte added.
  if (b == DLE) *pos++ = b;
}

Frame MenuCommandFrame(const char *code) {
  // A null or empty code gives two zero bytes. A one-character code gives that character and a
  // zero, and code[1] is never read past the terminator.
  char c1 = code && code[0] ? code[0] : 0;
  char c2 = c1 && code[1] ? code[1] : 0;
  return {ESC, static_cast<uint8_t>(c1), static_cast<uint8_t>(c2), CR};
}

Frame XltFrame(uint8_t code) { return {ESC, 'X', 'L', 'T', code, CR}; }

namespace {

// Two characters of a "%2d"/"%2X" field with a leading blank made '0'.
void PutTwo(Frame &f, const char *fmt, unsigned v) {
  char text[16];
  // %2d and %2X pad to width two with a blank, so 7 gives " 7" and is emitted as '0','7'.
  std::snprintf(text, sizeof text, fmt, v);
  for (char *c = text; *c; ++c) {
    if (*c == ' ') *c = '0';
    f.push_back(static_cast<uint8_t>(*c));
  }
}

void HexByte(Frame &f, uint8_t b) { PutTwo(f, "%2X", b); }

// Values outside 0..99 would widen the fixed-width date field; the device
// reads exactly twelve digits, so keep each field to two.
unsigned TwoDigits(int v) { return static_cast<unsigned>(((v % 100) + 100) % 100); }

Frame MznStart(uint8_t command) { return {DLE, STX, 'M', 'Z', 'N', command}; }

void MznEnd(Frame &f) {
  f.push_back(DLE);
  f.push_back(ETX);
  // The check byte covers the leading DLE through ETX, doubled bytes included, and is not itself
  // doubled.
  f.push_back(GetBcc(f.data(), f.size()));
}

void PushDoubled(Frame &f, uint8_t b) {
  f.push_back(b);
  if (b == DLE) f.push_back(b);
}

}  // namespace

Frame XltDateTimeFrame(const FrameDateTime &t) {
  Frame f = {ESC, 'X', 'L', 'T', XLT_DATE_TIME};
  // Year 2024 becomes 24, so 2024-03-05 09:07:00 yields the twelve digits 240305090700.
  for (int v : {t.year, t.month, t.day, t.hour, t.minute, t.second})
    PutTwo(f, "%2d", TwoDigits(v));
  f.push_back(CR);
  return f;
}

Frame XltDataBlock(uint32_t address, const uint8_t *data128) {
  Frame f;
  f.reserve(XLT_BLOCK_SIZE);
  f.push_back(ESC);
  char addr[16];
  // The address is masked to 24 bits and written as six uppercase hex digits, for example 0x1234
  // as "001234".
  std::snprintf(addr, sizeof addr, "%06lX", static_cast<unsigned long>(address & 0xFFFFFFu));
  for (const char *c = addr; *c; ++c) f.push_back(static_cast<uint8_t>(*c));
  // Each data byte becomes two hex digits. They are followed by the XOR of the raw data bytes,
  // also written in hex.
  for (size_t i = 0; i < XLT_BLOCK_DATA; ++i) HexByte(f, data128[i]);
  HexByte(f, GetBcc(data128, XLT_BLOCK_DATA));
  f.push_back(CR);
  return f;
}

Frame MznEraseBlockFrame(uint8_t block) {
  Frame f = MznStart(MZN_ERASE_BLOCK);
  f.push_back(block);
  MznEnd(f);
  return f;
}

Frame MznTextFrame(std::string_view text) {
  // Text beyond MZN_TEXT_MAX characters is cut off before the NUL is appended.
  if (text.size() > MZN_TEXT_MAX) text = text.substr(0, MZN_TEXT_MAX);
  Frame f = MznStart(MZN_TEXT);
  f.insert(f.end(), text.begin(), text.end());
  f.push_back(0);
  MznEnd(f);
  return f;
}

Frame MznResetFrame() {
  Frame f = MznStart(MZN_RESET);
  MznEnd(f);
  return f;
}

Frame MznDateTimeFrame(const FrameDateTime &t) {
  Frame f = MznStart(MZN_DATE_TIME);
  // Years before 2000 count from 1900 and later years from 2000: 1999 gives 99, 2024 gives 24.
  int year = t.year < 2000 ? t.year - 1900 : t.year - 2000;
  for (int v : {year, t.month, t.day, t.hour, t.minute, t.second})
    PushDoubled(f, static_cast<uint8_t>(v));
  MznEnd(f);
  return f;
}

Frame MznFlashTypeQueryFrame() {
  Frame f = MznStart(MZN_FLASH_TYPE);
  MznEnd(f);
  return f;
}

Frame RecordFrame(uint32_t address, const uint8_t *data, size_t count) {
  Frame f = {DLE, STX};
  // The address goes out as three bytes, high byte first: 0x012345 gives 0x01, 0x23, 0x45, each
  // doubled if equal to DLE.
  PushDoubled(f, static_cast<uint8_t>(address >> 16));
  PushDoubled(f, static_cast<uint8_t>(address >> 8));
  PushDoubled(f, static_cast<uint8_t>(address));
  for (size_t i = 0; i < count; ++i) PushDoubled(f, data[i]);
  MznEnd(f);
  return f;
}
