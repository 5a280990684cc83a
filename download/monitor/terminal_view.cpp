// The monitor's terminal view and the display texts of control characters.
#include "monitor/terminal_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shell/globals.h"

namespace {

constexpr const char *kControlNames[32] = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>",
};

constexpr char kCR = '\r';
constexpr char kLF = '\n';

}  // namespace

void ConvAscii(uint8_t c, char (&text)[6]) {
  if (c < 32) {
    std::snprintf(text, sizeof text, "%s", kControlNames[c]);
  } else {
    text[0] = static_cast<char>(c);
    text[1] = '\0';
  }
}

uint16_t MonitorQueueSize(int width, int height) {
  const long needed = static_cast<long>(std::max(width, 1) + 1) * std::max(height, 1) + 1;
  return static_cast<uint16_t>(std::clamp<long>(needed, kMonitorQueueSize, 0xFFFF));
}

TMyTerminal::TMyTerminal(const TRect &bounds)
    : TTerminal(bounds, nullptr, nullptr, kMonitorQueueSize) {}

TMyTerminal::~TMyTerminal() = default;

void TMyTerminal::Insert(uint8_t c) {
  const uint16_t format = RS232MonStatus & kFormatMask;
  if (format == kFormatNormal) {
    insert_char(static_cast<char>(c));
  } else if (format == kFormatHex) {
    // A NUL shows as "00" too: this format is there to make every byte visible.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(c));
    insert_char(hex[0]);
    insert_char(hex[1]);
    insert_char(c == kCR ? kLF : ' ');
  } else {
    // ASCII (also the never-written value 4: bit 2 means names).
    char text[6];
    ConvAscii(c, text);
    for (const char *p = text; *p != '\0'; ++p) insert_char(*p);
    if (c == kCR) insert_char(kLF);
  }
}

void TMyTerminal::insert_char(char c) {
  if (c == '\0') return;
  const int w = std::max<int>(size.x, 1);
  const int h = std::max<int>(size.y, 1);
  int lines = std::max(limit.y, 1);
  int x = cursor.x;
  if (c == kCR) c = kLF;
  if (c == kLF) {
    x = 0;
    ++lines;
  } else {
    ++x;
  }
  // Stored first, so a one-line view drops the line just ended, not the new
  // one. storeChar also keeps the queue from overflowing whatever the view's
  // size: when it has to drop a whole line for room, one line less is kept.
  lines -= storeChar(c);
  limit.y = std::max(lines, 1);
  DropLinesAbove(h);
  setLimit(limit.x, limit.y);
  setCursor(x, limit.y - 1);
  if (x >= w) insert_char(kLF);
}

void TMyTerminal::DropLinesAbove(int max_lines) {
  while (limit.y > max_lines) {
    ushort next = nextLine(queBack);
    if (next == queBack) break;  // cannot happen with more than one line; keeps the loop finite
    queBack = next;
    --limit.y;
  }
}

void TMyTerminal::ClearTerminal() {
  clearQueue();
  growMode = gfGrowHiX | gfGrowHiY;
  setLimit(0, 1);
  setCursor(0, 0);
  showCursor();
  drawView();
}

void TMyTerminal::changeBounds(const TRect &bounds) {
  TTerminal::changeBounds(bounds);
  const uint16_t queue = MonitorQueueSize(size.x, size.y);
  if (queue > bufSize) limit.y = std::max(limit.y - resizeQueue(queue), 1);
  int before = limit.y;
  DropLinesAbove(std::max<int>(size.y, 1));
  if (limit.y != before) {
    setLimit(limit.x, limit.y);
    setCursor(cursor.x, limit.y - 1);
    drawView();
  }
}
