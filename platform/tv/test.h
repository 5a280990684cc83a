// Headless testing of views, dialogs and menus.
//
// Select the in-memory test screen before the application object is created;
// it replaces the terminal: views draw into a cell buffer a test can read, and
// events come from a queue the test fills.
//
//   tv::useTestScreen(80, 25);
//   MyApp app;                                   // a TApplication subclass
//   tv::test::pushKey(kbAltC);                   // opens the "Commands" menu
//   tv::test::pushAction([] {                    // runs when the loop gets here,
//     EXPECT_TRUE(tv::test::contains("Reset"));  // with the menu still open
//   });
//   tv::test::pushKey(kbEsc);
//   tv::test::pushKey(kbAltX);
//   app.run();                                   // or: code under test calling
//                                                // deskTop->execView(dialog)
//   EXPECT_FALSE(tv::test::queueRanDry());
//
// Tests never block: when a modal loop (run, execView, a menu, a drag) needs
// an event and the queue is empty, the innermost modal view is ended with
// cmCancel and queueRanDry() becomes true.  Watched descriptors are ignored
// by the test screen.  Each new application starts with an empty queue only if
// the test calls tv::test::reset(); the screen is cleared when an application
// is created.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include "tv/event.h"

namespace tv {

// Use the test screen of the given size for the applications created from now on.
void useTestScreen(int width = 80, int height = 25);
// Back to the terminal (ncurses) for later applications.
void useTerminalScreen();
bool usingTestScreen();

namespace test {

// Empties the event queue and clears the ran-dry flag.
void reset();

// Queue a key press.  The character and scan code come from the key code;
// for letters use pushText or the kbCtrl*/kbAlt* codes.
void pushKey(ushort keyCode, ushort controlKeyState = 0);
// Queue one key press per character ('\n' and '\r' are Enter, '\t' is Tab).
void pushText(std::string_view text);
// Queue an evCommand (or, with pushBroadcast, an evBroadcast) event.
void pushCommand(ushort command, void *infoPtr = nullptr);
void pushBroadcast(ushort command, void *infoPtr = nullptr);
// Queue a mouse event at screen position (x, y).
void pushMouse(ushort what, int x, int y, uchar buttons = mbLeftButton, bool doubleClick = false);
// Queue a click (press and release) at (x, y); a double click sends two clicks,
// the second flagged doubleClick.
void pushClick(int x, int y, bool doubleClick = false);
// Queue a terminal resize to w x h (as SIGWINCH would).
void pushResize(int w, int h);
// The terminal changes to w x h at once, without waiting for the event loop:
// the next flush of the screen (any drawView) lays the views out again, as a
// SIGWINCH in the middle of a long command would.
void resizeNow(int w, int h);
// Queue an action, run when the event loop reaches it (between events, so
// it sees the screen as it is at that moment).
void pushAction(std::function<void()> action);
// Number of queued entries not yet consumed.
size_t pending();
// True once a modal loop found the queue empty (and was ended with cmCancel).
bool queueRanDry();

// Screen contents.  Characters are converted from code page 437 to UTF-8
// (frames read as "═", "║", the close icon as "[■]").
std::string row(int y);
// All rows joined with '\n'.
std::string screenText();
bool contains(std::string_view text);
// Top-left position of the first occurrence of text, or (-1, -1).
TPoint find(std::string_view text);
// The raw cell: character (code page 437) and attribute.
uchar charAt(int x, int y);
uchar attrAt(int x, int y);
// The hardware cursor as last shown; x < 0 when hidden.
TPoint cursorPos();
bool cursorVisible();

}  // namespace test
}  // namespace tv
