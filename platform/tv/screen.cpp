// The cell buffer every view writes into, and the driver that shows it.
#include <algorithm>
#include <vector>
#include "tv/app.h"
#include "tv/detail.h"
#include "tv/screen.h"
#include "tv/test.h"

ushort TScreen::screenWidth = 80;
ushort TScreen::screenHeight = 25;
ushort TScreen::screenMode = smCO80;
ushort TScreen::cursorLines = 0x0607;
ushort *TScreen::screenBuffer = nullptr;
bool TScreen::checkSnow = false;
bool TScreen::hiResScreen = false;

namespace tv {
namespace {
// Owned here; its presence decides whether the test or the terminal settings apply.
std::unique_ptr<ScreenDriver> driver;
std::vector<ushort> cells;
std::vector<int> watched;
// A negative x means the cursor is hidden.
int cursorX = -1, cursorY = 0;
bool cursorBlock = false;
}  // namespace

namespace detail {
// Zero width means no test screen was requested, so startScreen opens the terminal driver.
int testWidth = 0, testHeight = 0;
bool screenDirty = true;
}  // namespace detail

void useTestScreen(int width, int height) {
  detail::testWidth = std::clamp(width, 1, maxViewWidth);
  detail::testHeight = std::max(height, 1);
}
void useTerminalScreen() { detail::testWidth = detail::testHeight = 0; }
// Before a driver exists this reports the requested mode, not the running one.
bool usingTestScreen() { return driver ? driver->isTest() : detail::testWidth > 0; }

ScreenDriver *screenDriver() { return driver.get(); }

void resizeScreenBuffer() {
  int w = std::clamp(driver->width(), 1, maxViewWidth);
  int h = std::max(driver->height(), 1);
  // assign may move the storage, so screenBuffer is pointed at it again below; an older copy of
  // the pointer must not be used after a resize.
  cells.assign(static_cast<size_t>(w) * h, static_cast<ushort>(0x0720));
  TScreen::screenWidth = static_cast<ushort>(w);
  TScreen::screenHeight = static_cast<ushort>(h);
  TScreen::screenBuffer = cells.data();
  detail::screenDirty = true;
}

void startScreen() {
  // Calling this again while a driver exists changes nothing, so a second start cannot swap
  // drivers.
  if (driver) return;
  if (detail::testWidth > 0)
    driver = detail::makeTestDriver(detail::testWidth, detail::testHeight);
  else
    driver = detail::makeNcursesDriver();
  resizeScreenBuffer();
}

void stopScreen() {
  driver.reset();
  TScreen::screenBuffer = nullptr;
  cells.clear();
}

void setScreenCursor(int x, int y, bool visible, bool block) {
  cursorX = visible ? x : -1;
  cursorY = y;
  cursorBlock = block;
}

// The buffer is resized before the application takes the new bounds, so the redraw writes into
// cells of the new size.
void relayoutScreen() {
  resizeScreenBuffer();
  TScreen::clearScreen();
  if (TProgram *app = TProgram::application) {
    TRect r(0, 0, TScreen::screenWidth, TScreen::screenHeight);
    app->changeBounds(r);
    app->drawView();
  }
}

void flushScreen() {
  if (!driver) return;
  // A resize that comes while a command draws without fetching events (a
  // download's progress window) is laid out here, before the cells go out.
  static bool relayingOut = false;
  if (!relayingOut && driver->resized()) {
    relayingOut = true;
    relayoutScreen();
    relayingOut = false;
  }
  driver->flush(cells.data(), TScreen::screenWidth, TScreen::screenHeight, cursorX, cursorY,
                cursorBlock);
  detail::screenDirty = false;
}

void addWatchFd(int fd) {
  // Negative descriptors and duplicates are ignored, so one removeWatchFd call is enough to stop
  // watching.
  if (fd >= 0 && std::find(watched.begin(), watched.end(), fd) == watched.end())
    watched.push_back(fd);
}
void removeWatchFd(int fd) { std::erase(watched, fd); }
const std::vector<int> &watchFds() { return watched; }

}  // namespace tv

void TScreen::setVideoMode(ushort mode) {
  screenMode = mode;
  // Before startScreen only the mode word changes; the buffer is sized when the driver starts.
  if (tv::screenDriver()) tv::resizeScreenBuffer();
}

void TScreen::clearScreen() {
  // The buffer is null before startScreen and after stopScreen, so only the dirty flag is set
  // then.
  if (screenBuffer)
    std::fill(screenBuffer, screenBuffer + screenWidth * screenHeight, static_cast<ushort>(0x0720));
  tv::detail::screenDirty = true;
}

void TScreen::suspend() {
  if (tv::screenDriver()) tv::screenDriver()->suspend();
}
void TScreen::resume() {
  if (tv::screenDriver()) tv::screenDriver()->resume();
  // The screen is marked dirty, because the cells in the buffer are shown again after the terminal
  // comes back.
  tv::detail::screenDirty = true;
}
