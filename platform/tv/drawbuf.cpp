// The draw buffer and "~"-marked strings.
#include "tv/drawbuf.h"

namespace {
// The character goes in the low byte and attr in the high byte; only attr's low byte survives the
// cast.
inline ushort cell(uchar c, ushort attr) { return static_cast<ushort>(c | (attr << 8)); }
}

// Cells before 0 and from maxViewWidth on are skipped; a zero c keeps each character and a zero
// attr keeps each colour, so moveChar(0, 0, a, n) only recolours.
void TDrawBuffer::moveChar(int indent, char c, ushort attr, int count) {
  for (int i = indent; i < indent + count && i < maxViewWidth; ++i) {
    if (i < 0) continue;
    ushort &d = data[i];
    if (c) d = static_cast<ushort>((d & 0xFF00) | static_cast<uchar>(c));
    if (attr) d = static_cast<ushort>((d & 0x00FF) | ((attr & 0xFF) << 8));
  }
}

// The returned count includes characters skipped left of 0.
int TDrawBuffer::moveStr(int indent, const char *str, ushort attr) {
  int n = 0;
  for (const char *p = str; p && *p && indent + n < maxViewWidth; ++p, ++n) {
    if (indent + n < 0) continue;
    ushort &d = data[indent + n];
    d = attr ? cell(static_cast<uchar>(*p), attr & 0xFF)
             : static_cast<ushort>((d & 0xFF00) | static_cast<uchar>(*p));
  }
  return n;
}

// Each '~' switches colour and takes no cell: "~F~ile" writes 4 cells, with F in the high byte of
// attrs.
int TDrawBuffer::moveCStr(int indent, const char *str, TAttrPair attrs) {
  int n = 0;
  bool high = false;
  for (const char *p = str; p && *p && indent + n < maxViewWidth; ++p) {
    if (*p == '~') {
      high = !high;
      continue;
    }
    ushort attr = high ? (attrs >> 8) : (attrs & 0xFF);
    if (indent + n >= 0) data[indent + n] = cell(static_cast<uchar>(*p), attr);
    ++n;
  }
  return n;
}

void TDrawBuffer::moveBuf(int indent, const void *source, ushort attr, int count) {
  const uchar *s = static_cast<const uchar *>(source);
  for (int i = 0; i < count && indent + i < maxViewWidth; ++i) {
    if (indent + i < 0) continue;
    ushort &d = data[indent + i];
    d = attr ? cell(s[i], attr & 0xFF) : static_cast<ushort>((d & 0xFF00) | s[i]);
  }
}

void TDrawBuffer::putAttribute(int indent, ushort attr) {
  if (indent >= 0 && indent < maxViewWidth)
    data[indent] = static_cast<ushort>((data[indent] & 0x00FF) | ((attr & 0xFF) << 8));
}

void TDrawBuffer::putChar(int indent, char c) {
  if (indent >= 0 && indent < maxViewWidth)
    data[indent] = static_cast<ushort>((data[indent] & 0xFF00) | static_cast<uchar>(c));
}

// Counts the cells moveCStr would write: "~F~ile" gives 4, nullptr gives 0.
int cstrlen(const char *s) {
  int n = 0;
  for (; s && *s; ++s)
    if (*s != '~') ++n;
  return n;
}
