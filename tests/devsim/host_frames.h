// Frames as a host builds them, written independently of the simulator's parsers so that the
// tests check the parsers against the byte layouts rather than against themselves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host_frames {

using Bytes = std::vector<std::uint8_t>;

// Four bytes: ESC, the two characters and CR. Only two[0] and two[1] are read, so the argument
// needs at least two characters.
inline Bytes menu(const char* two) { return {0x1B, std::uint8_t(two[0]), std::uint8_t(two[1]), 0x0D}; }

// Six bytes with the code as a raw byte, so xlt(0x0C) differs from xltDateTime only in length.
inline Bytes xlt(std::uint8_t code) { return {0x1B, 'X', 'L', 'T', code, 0x0D}; }

// An empty vector gives 0.
inline std::uint8_t xorOf(const Bytes& b) {
  std::uint8_t x = 0;
  for (auto v : b) x ^= v;
  return x;
}

// The KRZ loader's put_string: the bytes and then their XOR.
inline Bytes withCheck(Bytes b) {
  b.push_back(xorOf(b));
  return b;
}

// Copies exactly twelve characters without checking that they are digits, giving 18 bytes in all.
inline Bytes xltDateTime(const char* twelveDigits) {
  Bytes b = {0x1B, 'X', 'L', 'T', 0x0C};
  for (int i = 0; i < 12; ++i) b.push_back(std::uint8_t(twelveDigits[i]));
  b.push_back(0x0D);
  return b;
}

// Upper-case hex, with the check over the data only. For 128 data bytes the frame is 1 + 6 + 256 +
// 2 + 1 = 266 bytes, with the check digits at 263 and 264 and CR at 265.
inline Bytes dataBlock(std::uint32_t address, const Bytes& data128) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", unsigned(address));
  Bytes b = {0x1B};
  for (int i = 0; i < 6; ++i) b.push_back(std::uint8_t(buf[i]));
  for (auto v : data128) {
    std::snprintf(buf, sizeof buf, "%02X", unsigned(v));
    b.push_back(std::uint8_t(buf[0]));
    b.push_back(std::uint8_t(buf[1]));
  }
  std::snprintf(buf, sizeof buf, "%02X", unsigned(xorOf(data128)));
  b.push_back(std::uint8_t(buf[0]));
  b.push_back(std::uint8_t(buf[1]));
  b.push_back(0x0D);
  return b;
}

// A data 0x10 goes out twice so that it cannot be read as the DLE of DLE ETX.
inline void addDoubled(Bytes& b, std::uint8_t v) {
  b.push_back(v);
  if (v == 0x10) b.push_back(v);
}

// The closing DLE ETX is not doubled, and the check XORs the whole frame from the opening DLE.
inline Bytes closeDle(Bytes b) {
  b.push_back(0x10);
  b.push_back(0x03);
  return withCheck(std::move(b));
}

// Command bytes skip addDoubled, so mznErase(0x10) carries a single 0x10.
inline Bytes mznErase(std::uint8_t block) { return closeDle({0x10, 0x02, 'M', 'Z', 'N', 0x01, block}); }
inline Bytes mznReset() { return closeDle({0x10, 0x02, 'M', 'Z', 'N', 0x03}); }
inline Bytes mznFlashType() { return closeDle({0x10, 0x02, 'M', 'Z', 'N', 0x05}); }

// The text is not doubled and ends in a NUL. "\f0 % ready" gives 6 + 10 + 1 + 2 + 1 = 20 bytes.
inline Bytes mznText(const std::string& text) {
  Bytes b = {0x10, 0x02, 'M', 'Z', 'N', 0x02};
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0x00);
  return closeDle(std::move(b));
}

inline Bytes mznDateTime(std::uint8_t y, std::uint8_t mo, std::uint8_t d, std::uint8_t h, std::uint8_t mi,
                         std::uint8_t s) {
  Bytes b = {0x10, 0x02, 'M', 'Z', 'N', 0x04};
  for (auto v : {y, mo, d, h, mi, s}) addDoubled(b, v);
  return closeDle(std::move(b));
}

// Address high byte first, every byte doubled: 0x301000 goes out as 30 10 10 00.
inline Bytes record(std::uint32_t address, const Bytes& data) {
  Bytes b = {0x10, 0x02};
  addDoubled(b, std::uint8_t(address >> 16));
  addDoubled(b, std::uint8_t(address >> 8));
  addDoubled(b, std::uint8_t(address));
  for (auto v : data) addDoubled(b, v);
  return closeDle(std::move(b));
}

inline std::string hex(const Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (auto v : b) {
    s.push_back(d[v >> 4]);
    s.push_back(d[v & 15]);
  }
  return s;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace host_frames
