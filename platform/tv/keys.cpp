// Key code helpers: Alt codes of letters and digits, Ctrl letters, the
// WordStar cursor diamond and scan codes of plain characters.
#include <cctype>
#include <cstring>
#include "tv/keys.h"

namespace {
// Scan codes of the letters A..Z on a PC keyboard.
const uchar letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                              0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                              0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Position in this string plus 0x78 is the Alt scan code, so '1' gives 0x7800 and '=' gives
// 0x8300. getAltCode and getAltChar both depend on this order.
const char altDigits[] = "1234567890-=";   // kbAlt1 (0x78) .. kbAltEqual (0x83)
}  // namespace

ushort getAltCode(char c) {
  // Letters match either case and give their scan code in the high byte with a zero low byte. Both
  // 'a' and 'A' give 0x1E00.
  unsigned char u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
  if (u >= 'A' && u <= 'Z') return static_cast<ushort>(letterScan[u - 'A'] << 8);
  if (c == ' ') return kbAltSpace;
  // The null check keeps strchr from matching the string's terminating zero.
  const char *p = c ? std::strchr(altDigits, c) : nullptr;
  if (p) return static_cast<ushort>((0x78 + (p - altDigits)) << 8);
  return 0;
}

char getAltChar(ushort keyCode) {
  // Only codes with a zero low byte are treated as Alt codes.
  if ((keyCode & 0xFF) != 0) return 0;
  uchar scan = static_cast<uchar>(keyCode >> 8);
  for (int i = 0; i < 26; ++i)
    if (letterScan[i] == scan) return static_cast<char>('A' + i);
  if (scan >= 0x78 && scan <= 0x83) return altDigits[scan - 0x78];
  if (keyCode == kbAltSpace) return ' ';
  return 0;
}

char getCtrlChar(ushort keyCode) {
  if (keyCode >= 1 && keyCode <= 26) return static_cast<char>('A' + keyCode - 1);
  return 0;
}

ushort ctrlToArrow(ushort keyCode) {
  static const ushort from[] = {kbCtrlS, kbCtrlD, kbCtrlE, kbCtrlX, kbCtrlA, kbCtrlF,
                                kbCtrlG, kbCtrlV, kbCtrlR, kbCtrlC, kbCtrlH};
  static const ushort to[] = {kbLeft, kbRight, kbUp, kbDown, kbHome, kbEnd,
                              kbDel, kbIns, kbPgUp, kbPgDn, kbBack};
  for (unsigned i = 0; i < sizeof from / sizeof from[0]; ++i)
    if (keyCode == from[i] || (keyCode & 0xFF) == from[i]) return to[i];
  return keyCode;
}

uchar scanCodeOf(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  // Shifted and unshifted characters of one key share a scan code, so '1' and '!' both give 0x02.
  // Characters not listed give 0.
  if (std::isalpha(c)) return letterScan[std::toupper(c) - 'A'];
  static const char row1[] = "1234567890-=";   // 0x02..0x0D
  static const char row1s[] = "!@#$%^&*()_+";
  for (int i = 0; i < 12; ++i)
    if (c == static_cast<unsigned char>(row1[i]) || c == static_cast<unsigned char>(row1s[i]))
      return static_cast<uchar>(0x02 + i);
  switch (c) {
    case '[': case '{': return 0x1A;
    case ']': case '}': return 0x1B;
    case ';': case ':': return 0x27;
    case '\'': case '"': return 0x28;
    case '`': case '~': return 0x29;
    case '\\': case '|': return 0x2B;
    case ',': case '<': return 0x33;
    case '.': case '>': return 0x34;
    case '/': case '?': return 0x35;
    case ' ': return 0x39;
    case '\r': return 0x1C;
    case '\t': return 0x0F;
    case 8: return 0x0E;
    case 27: return 0x01;
    default: return 0;
  }
}
