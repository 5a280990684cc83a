// Static and parameterised text: word wrap, '\n' breaks, '\x03' centres a line.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "tv/controls.h"
#include "tv/detail.h"

using namespace tv::detail;

// A null text is stored as an empty string; the destructor frees the copy.
TStaticText::TStaticText(const TRect &bounds, const char *aText)
    : TView(bounds), text(newStr(aText ? aText : "")) {}

TStaticText::~TStaticText() { delete[] text; }

TPalette &TStaticText::getPalette() const {
  static TPalette p("\x06", 1);
  return p;
}

// s must hold 256 bytes: at most 255 characters are copied, and it is always terminated.
void TStaticText::getText(char *s) {
  std::strncpy(s, text ? text : "", 255);
  s[255] = 0;
}

namespace {
struct Line {
  std::string text;
  bool centred;
};

// Splits s into display lines of at most width characters.
std::vector<Line> wrap(const std::string &s, int width) {
  std::vector<Line> lines;
  if (width <= 0) return lines;
  size_t p = 0;
  // The comparison uses <=, so an empty string, or one ending in '\n', yields a final empty line.
  while (p <= s.size()) {
    size_t end = s.find('\n', p);
    if (end == std::string::npos) end = s.size();
    std::string para = s.substr(p, end - p);
    // The \x03 marker is honoured only at the start of a paragraph, and it centres every line
    // wrapped from that paragraph.
    bool centred = !para.empty() && para[0] == '\x03';
    if (centred) para.erase(0, 1);
    if (para.empty()) lines.push_back({"", centred});
    size_t i = 0;
    while (i < para.size()) {
      size_t lineEnd = i + static_cast<size_t>(width);
      if (lineEnd >= para.size()) {
        lines.push_back({para.substr(i), centred});
        break;
      }
      // break at the last blank that keeps the line within the width
      size_t brk = para.rfind(' ', lineEnd);
      // No blank after the start of the line, so it is cut hard at the width.
      if (brk == std::string::npos || brk <= i) {
        lines.push_back({para.substr(i, width), centred});   // a word longer than the line
        i = lineEnd;
      } else {
        lines.push_back({para.substr(i, brk - i), centred});
        i = brk;
      }
      while (i < para.size() && para[i] == ' ') ++i;
    }
    if (end == s.size()) break;
    p = end + 1;
  }
  return lines;
}
}  // namespace

// The text goes through a 256-byte buffer, so only the first 255 characters are shown. Each row is
// cleared first, and wrapped lines beyond size.y are not drawn.
void TStaticText::draw() {
  ushort color = getColor(1);
  char s[256];
  getText(s);
  std::vector<Line> lines = wrap(s, size.x);
  TDrawBuffer b;
  for (int y = 0; y < size.y; ++y) {
    b.moveChar(0, ' ', static_cast<uchar>(color), size.x);
    if (y < static_cast<int>(lines.size())) {
      const Line &l = lines[y];
      std::string t = l.text;
      // trailing blanks do not count for centring
      while (l.centred && !t.empty() && t.back() == ' ') t.pop_back();
      // For example, a 6-character line in a view 20 wide starts at column 7.
      int x = l.centred ? (size.x - static_cast<int>(t.size())) / 2 : 0;
      b.moveBuf(x, t.data(), static_cast<uchar>(color), static_cast<int>(t.size()));
    }
    writeLine(0, y, size.x, 1, b);
  }
}

// ---- TParamText

TParamText::TParamText(const TRect &bounds) : TStaticText(bounds, "") {}

void TParamText::getText(char *s) {
  std::strncpy(s, str.c_str(), 255);
  s[255] = 0;
}

int TParamText::getTextLen() { return static_cast<int>(str.size()); }

// vsnprintf cuts the formatted text at 255 characters; the view redraws at once.
void TParamText::setText(const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  str = buf;
  drawView();
}
