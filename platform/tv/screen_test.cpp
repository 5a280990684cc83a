// The in-memory test screen: events come from a queue a test fills, the
// cells stay in the buffer for the test to read.
#include <deque>
#include <variant>
#include "tv/app.h"
#include "tv/detail.h"
#include "tv/keydecode.h"
#include "tv/test.h"

namespace tv {
namespace {

// A queued change of screen size; when getEvent takes it from the queue, the driver reports w by h
// from then on and its next resized() call returns true.
struct ResizeEntry {
  int w, h;
};
using Entry = std::variant<TEvent, std::function<void()>, ResizeEntry>;

// Tests push entries at the back and getEvent takes them from the front, so they come out in the
// order they were pushed: events are returned as they are, actions are run and resizes are
// applied.
std::deque<Entry> queue;
// Set each time getEvent finds the queue empty (with a non-zero time-out and no readable watched
// descriptor); only reset clears it, so queueRanDry reports whether this ever happened since the
// last reset.
bool ranDry = false;
// Set under the same condition as ranDry, but takeDryEnd clears it every time it reads it, and
// setDryEnd can raise it without an empty queue.
bool dryEnd = false;
// Counts getEvent calls in a row that found nothing to return; taking an entry or reset sets it
// back to 0, and more than 100000 ends the process with abort.
long dryRepeats = 0;
// The cursor last passed to flush; cursorVisible treats a negative x as a hidden cursor.
int testCursorX = -1, testCursorY = 0;

class TestDriver : public ScreenDriver {
public:
  TestDriver(int w, int h) : w_(w), h_(h) {}
  int width() override { return w_; }
  int height() override { return h_; }
  // The cells are not copied: the test helpers read TScreen::screenBuffer directly, so only the
  // cursor is recorded here.
  void flush(const ushort *, int, int, int curX, int curY, bool) override {
    testCursorX = curX;
    testCursorY = curY;
  }
  bool getEvent(TEvent &ev, int timeoutMs) override {
    ev.what = evNothing;
    if (queue.empty()) {
      // A zero time-out is only a poll: finding nothing then neither marks the queue as dry nor
      // counts towards the abort limit.
      if (timeoutMs == 0) return false;
      // A watched descriptor with data lets the application read it first.
      if (!watchFds().empty() &&
          waitReadable(-1, watchFds(), 0) == WaitResult::watched) {
        if (++dryRepeats > 100000) {
          std::fprintf(stderr, "tv test screen: a watched descriptor stays readable and nothing reads it\n");
          std::abort();
        }
        return false;
      }
      ranDry = true;
      dryEnd = true;
      if (++dryRepeats > 100000) {
        std::fprintf(stderr, "tv test screen: event queue empty in a loop that does not end\n");
        std::abort();
      }
      return false;
    }
    dryRepeats = 0;
    // Moved out before pop_front, which destroys the front entry.
    Entry e = std::move(queue.front());
    queue.pop_front();
    if (auto *event = std::get_if<TEvent>(&e)) {
      ev = *event;
      return true;
    }
    // Actions and resizes come back as an evNothing "event", so the loop
    // looks at its state again before the next queued event is taken.
    if (auto *action = std::get_if<std::function<void()>>(&e)) {
      (*action)();
      // True with ev.what still evNothing; the event loop treats this as an empty event.
      return true;
    }
    // Neither an event nor an action, so it can only be the third alternative, a resize.
    auto r = std::get<ResizeEntry>(e);
    resizeTo(r.w, r.h);
    return true;
  }
  bool resized() override {
    bool r = resized_;
    resized_ = false;
    return r;
  }
  bool isTest() const override { return true; }
  // Changes the size at once; resized_ stays true until the next resized() call reads and clears
  // it.
  void resizeTo(int w, int h) {
    w_ = w;
    h_ = h;
    resized_ = true;
  }

private:
  int w_, h_;
  bool resized_ = false;
};

TEvent keyEvent(ushort keyCode, ushort shift) {
  TEvent ev;
  ev.what = evKeyDown;
  ev.keyDown.keyCode = keyCode;
  ev.keyDown.controlKeyState = shift;
  return ev;
}

}  // namespace

namespace detail {
std::unique_ptr<ScreenDriver> makeTestDriver(int w, int h) {
  return std::make_unique<TestDriver>(w, h);
}
// Read-and-clear: two calls in a row without another dry run return true and then false.
bool takeDryEnd() {
  bool d = dryEnd;
  dryEnd = false;
  return d;
}
void setDryEnd() { dryEnd = true; }
}  // namespace detail

namespace test {

// Empties the queue and the dry-run state; the driver size and the recorded cursor are left as
// they are.
void reset() {
  queue.clear();
  ranDry = false;
  dryEnd = false;
  dryRepeats = 0;
}

void pushKey(ushort keyCode, ushort controlKeyState) {
  queue.emplace_back(keyEvent(keyCode, controlKeyState));
}

// One key event per byte of text. Both '\n' and '\r' become kbEnter, so "\r\n" gives two Enter
// presses; any other byte is put in the low byte, with scanCodeOf(c) in the high byte.
void pushText(std::string_view text) {
  for (char c : text) {
    ushort code;
    if (c == '\n' || c == '\r')
      code = kbEnter;
    else if (c == '\t')
      code = kbTab;
    else
      code = static_cast<ushort>((scanCodeOf(c) << 8) | static_cast<uchar>(c));
    queue.emplace_back(keyEvent(code, 0));
  }
}

static void pushMessage(ushort what, ushort command, void *infoPtr) {
  TEvent ev;
  ev.what = what;
  ev.message.command = command;
  ev.message.infoPtr = infoPtr;
  queue.emplace_back(ev);
}
void pushCommand(ushort command, void *infoPtr) { pushMessage(evCommand, command, infoPtr); }
void pushBroadcast(ushort command, void *infoPtr) { pushMessage(evBroadcast, command, infoPtr); }

void pushMouse(ushort what, int x, int y, uchar buttons, bool doubleClick) {
  TEvent ev;
  ev.what = what;
  ev.mouse.where = {x, y};
  // A release always carries no buttons, whatever the caller passed.
  ev.mouse.buttons = (what == evMouseUp) ? 0 : buttons;
  ev.mouse.doubleClick = doubleClick;
  ev.mouse.eventFlags = doubleClick ? meDoubleClick : 0;
  queue.emplace_back(ev);
}

// With doubleClick, a plain press and release come first, and then the press that carries the
// double-click flag: four events in all. Without it, two events.
void pushClick(int x, int y, bool doubleClick) {
  if (doubleClick) {
    pushMouse(evMouseDown, x, y);
    pushMouse(evMouseUp, x, y);
  }
  pushMouse(evMouseDown, x, y, mbLeftButton, doubleClick);
  pushMouse(evMouseUp, x, y);
}

void pushResize(int w, int h) { queue.emplace_back(ResizeEntry{w, h}); }
void resizeNow(int w, int h) {
  ScreenDriver *d = screenDriver();
  // Bypasses the queue and resizes before any queued event is handled; does nothing unless the
  // current driver is the test driver.
  if (d && d->isTest()) static_cast<TestDriver *>(d)->resizeTo(w, h);
}
void pushAction(std::function<void()> action) { queue.emplace_back(std::move(action)); }
size_t pending() { return queue.size(); }
bool queueRanDry() { return ranDry; }

// False for every position while there is no screen buffer.
static bool inScreen(int x, int y) {
  return TScreen::screenBuffer && x >= 0 && y >= 0 && x < TScreen::screenWidth &&
         y < TScreen::screenHeight;
}

// The character is the low byte of the cell, and the attribute is the high byte; outside the
// screen both read as 0.
uchar charAt(int x, int y) {
  return inScreen(x, y) ? static_cast<uchar>(TScreen::screenBuffer[y * TScreen::screenWidth + x]) : 0;
}
uchar attrAt(int x, int y) {
  return inScreen(x, y) ? static_cast<uchar>(TScreen::screenBuffer[y * TScreen::screenWidth + x] >> 8) : 0;
}

// Writes one byte below 0x80, two below 0x800, and three otherwise; for example, U+2500 becomes E2
// 94 80.
static void appendUtf8(std::string &s, char32_t cp) {
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A row outside the screen gives an empty string; cells holding 0 read as blanks, and every other
// byte is mapped through code page 437.
std::string row(int y) {
  std::string s;
  if (!inScreen(0, y)) return s;
  for (int x = 0; x < TScreen::screenWidth; ++x) {
    uchar c = charAt(x, y);
    appendUtf8(s, c == 0 ? U' ' : cp437ToUnicode(c));
  }
  return s;
}

// Rows are joined by '\n', with none after the last row.
std::string screenText() {
  std::string s;
  for (int y = 0; y < TScreen::screenHeight; ++y) {
    if (y) s += '\n';
    s += row(y);
  }
  return s;
}

bool contains(std::string_view text) { return screenText().find(text) != std::string::npos; }

TPoint find(std::string_view text) {
  for (int y = 0; y < TScreen::screenHeight; ++y) {
    std::string r = row(y);
    size_t pos = r.find(text);
    if (pos != std::string::npos) {
      // column = number of code points before pos
      int x = 0;
      // Counts only the bytes that start a UTF-8 sequence. For example, with "│ab" (three bytes
      // for │), "ab" is found at byte 3 but column 1.
      for (size_t i = 0; i < pos; ++i)
        if ((static_cast<uchar>(r[i]) & 0xC0) != 0x80) ++x;
      return {x, y};
    }
  }
  return {-1, -1};
}

TPoint cursorPos() {
  // Flushes first, so the cursor reported is the one the views have set now, not the one from the
  // previous flush.
  flushScreen();
  return {testCursorX, testCursorY};
}
bool cursorVisible() { return cursorPos().x >= 0; }

}  // namespace test
}  // namespace tv
