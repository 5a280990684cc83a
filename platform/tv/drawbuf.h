// Cells, palettes and the draw buffer views build their lines in.
//
// A screen cell is a ushort: the character (code page 437, as on the PC) in
// the low byte and the colour attribute (foreground low nibble, background
// high nibble, PC colours) in the high byte.
#pragma once
#include <cstring>
#include <string>
#include "tv/types.h"

constexpr int maxViewWidth = 1024;

// A colour pair for moveCStr: low byte normal, high byte highlight (~x~).
typedef ushort TAttrPair;

class TDrawBuffer {
public:
  TDrawBuffer() { std::memset(data, 0, sizeof data); }
  // count copies of c (0: keep the characters) in attr (0: keep the attributes)
  void moveChar(int indent, char c, ushort attr, int count);
  // the string in attr; returns the number of cells written
  int moveStr(int indent, const char *str, ushort attr);
  // "~" toggles between the low (normal) and high (highlight) byte of attrs
  int moveCStr(int indent, const char *str, TAttrPair attrs);
  void moveBuf(int indent, const void *source, ushort attr, int count);
  void putAttribute(int indent, ushort attr);
  void putChar(int indent, char c);
  ushort data[maxViewWidth];
};

// Length of s without the "~" markers.
int cstrlen(const char *s);

// A colour table: entry i (1-based) maps a view's colour index to its owner's.
class TPalette {
public:
  TPalette() = default;
  TPalette(const char *d, ushort len) : data(d, len) {}
  TPalette(const TPalette &) = default;
  TPalette &operator=(const TPalette &) = default;
  uchar &operator[](int index) { return reinterpret_cast<uchar &>(data[index - 1]); }
  uchar operator[](int index) const { return static_cast<uchar>(data[index - 1]); }
  int size() const { return static_cast<int>(data.size()); }
  std::string data;   // the entries, 1..size() (not 0-based, not length-prefixed)
};
