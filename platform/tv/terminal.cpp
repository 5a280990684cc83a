// Text devices and the terminal view over a circular character queue.
#include <algorithm>
#include <cstring>
#include <string>
#include "tv/terminal.h"

// ---- TTextDevice

TTextDevice::TTextDevice(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar)
    : TScroller(bounds, aHScrollBar, aVScrollBar) {}

// Single-character path of the stream buffer: EOF writes nothing, and any other value goes to
// do_sputn as one byte. Returning 1 rather than EOF tells the stream that the write never fails.
int TTextDevice::overflow(int c) {
  if (c != EOF) {
    char ch = static_cast<char>(c);
    do_sputn(&ch, 1);
  }
  return 1;
}

// Hands the text to do_sputn in pieces of at most 0x7FFF characters, so that each count fits its
// int argument. For example, 70000 characters go as 32767, 32767 and 4466, and the full count is
// reported as written.
std::streamsize TTextDevice::xsputn(const char *s, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    int chunk = static_cast<int>(std::min<std::streamsize>(count - done, 0x7FFF));
    do_sputn(s + done, chunk);
    done += chunk;
  }
  return count;
}

// ---- TTerminal

TTerminal::TTerminal(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar,
                     ushort aBufSize)
    : TTextDevice(bounds, aHScrollBar, aVScrollBar), bufSize(0), buffer(nullptr) {
  // The right and bottom edges follow the owner when it changes size.
  growMode = gfGrowHiX | gfGrowHiY;
  setBufSize(aBufSize);
  setLimit(0, 1);
  setCursor(0, 0);
  showCursor();
}

TTerminal::~TTerminal() = default;

void TTerminal::setBufSize(ushort n) {
  // One slot always stays unused so that a full queue differs from an empty one. An n of 0 or 1
  // still gives 2 bytes, which is room for one character.
  bufSize = std::max<ushort>(n, 2);
  store.assign(bufSize, 0);
  buffer = store.data();
  queFront = queBack = 0;
}

int TTerminal::resizeQueue(ushort n) {
  std::string text;
  for (ushort p = queBack; p != queFront; bufInc(p)) text += buffer[p];
  setBufSize(n);
  const size_t room = static_cast<size_t>(bufSize) - 1;
  int dropped = 0;
  if (text.size() > room) {
    // whole lines go first; one line longer than the room loses its start
    size_t cut = text.size() - room;
    // Searching from cut - 1 keeps a cut that already falls just after a line end. With text
    // "ab\ncdef\ng" and room 5, cut starts at 4 and the next '\n' is at 7. So 8 characters and 2
    // line ends go, and "g" stays.
    const size_t lineEnd = text.find('\n', cut - 1);
    if (lineEnd != std::string::npos) cut = lineEnd + 1;
    dropped = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut), '\n'));
    text.erase(0, cut);
  }
  // setBufSize left queBack at 0, so the kept text lies unwrapped from the start of the buffer.
  std::memcpy(buffer, text.data(), text.size());
  queFront = static_cast<ushort>(text.size());
  return dropped;
}

void TTerminal::clearQueue() { queFront = queBack = 0; }

void TTerminal::bufInc(ushort &val) {
  if (++val >= bufSize) val = 0;
}

void TTerminal::bufDec(ushort &val) {
  if (val == 0)
    val = static_cast<ushort>(bufSize - 1);
  else
    --val;
}

bool TTerminal::canInsert(ushort amount) {
  // Adding bufSize before the remainder keeps the count non-negative once queFront has wrapped.
  // With bufSize 10, queFront 2 and queBack 7, 5 slots are used and 4 are free.
  int used = (queFront - queBack + bufSize) % bufSize;
  return bufSize - 1 - used >= amount;
}

bool TTerminal::queEmpty() { return queFront == queBack; }

ushort TTerminal::nextLine(ushort pos) {
  while (pos != queFront && buffer[pos] != '\n') bufInc(pos);
  if (pos != queFront) bufInc(pos);
  return pos;
}

ushort TTerminal::prevLines(ushort pos, ushort lines) {
  // Start of the line `lines - 1` lines above the line that ends just before pos.
  if (pos == queBack || lines == 0) return pos;
  ushort p = pos;
  bufDec(p);   // the last character before pos (a line end is part of its line)
  int found = 0;
  while (p != queBack) {
    ushort q = p;
    bufDec(q);
    if (buffer[q] == '\n' && ++found == lines) return p;
    p = q;
  }
  return queBack;
}

int TTerminal::storeChar(char c) {
  int dropped = 0;
  if (!canInsert(1)) {
    // drop the oldest line, or a single character of one giant line
    ushort p = queBack;
    while (p != queFront && buffer[p] != '\n') bufInc(p);
    if (p != queFront) {
      bufInc(p);
      queBack = p;
      dropped = 1;
    } else {
      // When the whole queue has no line end, only the oldest character goes, and no line is
      // counted as dropped.
      bufInc(queBack);
    }
  }
  buffer[queFront] = c;
  bufInc(queFront);
  return dropped;
}

int TTerminal::calcWidth() {
  int width = 0, cur = 0;
  for (ushort p = queBack; p != queFront; bufInc(p)) {
    if (buffer[p] == '\n') {
      width = std::max(width, cur);
      cur = 0;
    } else {
      ++cur;
    }
  }
  return std::max(width, cur);
}

// Stores the text, then counts the lines again and sets the scroll limit, scroll position and
// cursor from that count. x ends as the length of the last line, so the cursor sits just after the
// last character.
int TTerminal::do_sputn(const char *s, int count) {
  for (int i = 0; i < count; ++i) storeChar(s[i]);
  // lines in the queue (the last one may be empty)
  int lines = 1, x = 0;
  for (ushort p = queBack; p != queFront; bufInc(p)) {
    if (buffer[p] == '\n') {
      ++lines;
      x = 0;
    } else {
      ++x;
    }
  }
  // The width limit never shrinks, even after the widest line has been dropped from the queue.
  setLimit(std::max(calcWidth(), limit.x), lines);
  scrollTo(0, lines - size.y);
  int y = lines - 1 - delta.y;
  setCursor(x - delta.x, y);
  drawView();
  return count;
}

void TTerminal::draw() {
  // The lines of the queue, oldest first.
  std::vector<std::pair<ushort, int>> lines;   // start and length
  ushort start = queBack;
  int len = 0;
  for (ushort p = queBack; p != queFront; bufInc(p)) {
    if (buffer[p] == '\n') {
      // The '\n' itself is not counted in the line's length; the next line starts one position
      // after it.
      lines.push_back({start, len});
      start = p;
      bufInc(start);
      len = 0;
    } else {
      ++len;
    }
  }
  // The last line is added even when it is empty, so the count matches the lines that do_sputn
  // gave to setLimit.
  lines.push_back({start, len});
  ushort color = getColor(1);
  TDrawBuffer b;
  for (int row = 0; row < size.y; ++row) {
    b.moveChar(0, ' ', static_cast<uchar>(color), size.x);
    int index = row + delta.y;
    if (index >= 0 && index < static_cast<int>(lines.size())) {
      auto [s, n] = lines[index];
      ushort p = s;
      for (int i = 0; i < n; ++i, bufInc(p)) {
        int x = i - delta.x;
        // Characters scrolled off to the left, past the view's width or past maxViewWidth are
        // skipped.
        if (x >= 0 && x < size.x && x < maxViewWidth) b.putChar(x, buffer[p]);
      }
    }
    writeLine(0, row, size.x, 1, b);
  }
}
