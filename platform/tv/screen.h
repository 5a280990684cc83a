// The screen: a buffer of cells the views write into, and the driver that
// shows it (ncurses on a terminal, or the in-memory test screen).
#pragma once
#include <memory>
#include <vector>
#include "tv/event.h"

class TScreen {
public:
  static ushort screenWidth;
  static ushort screenHeight;
  static ushort screenMode;       // smCO80, smBW80 or smMono, plus smFont8x8
  static ushort cursorLines;
  static ushort *screenBuffer;    // screenWidth * screenHeight cells
  static bool checkSnow;
  static bool hiResScreen;

  static void setVideoMode(ushort mode);   // keeps the word, re-measures the terminal
  static void clearScreen();
  static void suspend();
  static void resume();
};

namespace tv {

// What a screen driver does for the framework.
class ScreenDriver {
public:
  virtual ~ScreenDriver() = default;
  virtual int width() = 0;
  virtual int height() = 0;
  // Shows the cells (row-major, w*h) and the cursor (x < 0: hidden).
  virtual void flush(const ushort *cells, int w, int h, int curX, int curY, bool blockCursor) = 0;
  // Next key or mouse event into ev; waits at most timeoutMs (-1: no limit)
  // for the terminal or a watched descriptor.  Returns false with evNothing
  // when the time ran out or a watched descriptor became readable.
  virtual bool getEvent(TEvent &ev, int timeoutMs) = 0;
  // A pending resize (SIGWINCH): true once, with the new size measured.
  virtual bool resized() { return false; }
  virtual void suspend() {}
  virtual void resume() {}
  virtual void beep() {}
  virtual bool isTest() const { return false; }
};

// The driver in use (created by the first TProgram, ended by the last).
ScreenDriver *screenDriver();
// Creates the driver (ncurses or test) if there is none; sizes the buffer.
void startScreen();
void stopScreen();
// Re-measures the driver and resizes the cell buffer.
void resizeScreenBuffer();
// Shows the cell buffer now (laying the views out again first when the
// terminal changed size meanwhile).
void flushScreen();
// Measures the terminal again and fits the application's views to it.
void relayoutScreen();
// The visible cursor in screen coordinates (set by the focused view).
void setScreenCursor(int x, int y, bool visible, bool block);

// Descriptors the event wait sleeps on besides the terminal.
void addWatchFd(int fd);
void removeWatchFd(int fd);
const std::vector<int> &watchFds();

// Waits until inputFd (may be -1) or one of extraFds is readable, or timeoutMs
// passes (-1: no limit).  Retries on EINTR unless interruptFlag is set.
enum class WaitResult { input, watched, timeout, interrupted };
WaitResult waitReadable(int inputFd, const std::vector<int> &extraFds, int timeoutMs,
                        const volatile int *interruptFlag = nullptr);

}  // namespace tv
