/*
 * Converts between raw bytes and text: toHex writes each byte as two upper-case digits,
 * parseHexArgument reads such text back, and printable escapes device bytes for transcript lines.
 * parseHexArgument upper-cases each character before handing it to upperHexDigit, so lower-case
 * input is accepted.
 */
#include "hex_text.h"

#include <cctype>
#include <cstdio>

namespace devsim {

std::string toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high nibble comes first, so 0x1B becomes "1B".
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0x0F]);
  }
  return text;
}

std::optional<std::uint8_t> upperHexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

std::optional<Bytes> parseHexArgument(std::string_view text) {
  Bytes out;
  // -1 means no half byte is waiting. Separators do not break a pair, so "1 B" still gives 0x1B.
  int pending = -1;
  for (char ch : text) {
    if (ch == ' ' || ch == ',' || ch == ':') continue;
    const auto c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(ch)));
    const auto v = upperHexDigit(c);
    // Any other character fails the whole argument rather than being skipped.
    if (!v) return std::nullopt;
    if (pending < 0) {
      pending = *v;
    } else {
      out.push_back(static_cast<std::uint8_t>((pending << 4) | *v));
      pending = -1;
    }
  }
  // An odd digit count such as "1B5" is rejected. Empty text yields an empty vector, not nullopt.
  if (pending >= 0) return std::nullopt;
  return out;
}

std::string printable(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b == '\r') {
      text += "\\r";
    } else if (b == '\f') {
      text += "\\f";
    } else if (b == '\\') {
      text += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      text.push_back(static_cast<char>(b));
    } else {
      char buf[8];
      // 0x1B becomes "\x1B". The 8-byte buffer holds the four characters plus the terminator.
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      text += buf;
    }
  }
  return text;
}

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace devsim
