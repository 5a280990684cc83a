// Internal helpers shared by the layer's source files (not part of the API).
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "tv/screen.h"
#include "tv/view.h"

namespace tv::detail {

// The test screen's queue ran dry inside a blocking wait: the loop that asked
// for the event ends itself (with cmCancel).  Returns and clears the flag.
bool takeDryEnd();
void setDryEnd();
// A non-blocking event fetch is in progress (eventAvail).
extern bool noWait;
// True while the application is being torn down: nothing is drawn.
extern bool tearingDown;
// The screen's cells have changed since the last flush.
extern bool screenDirty;

// True if the cell (x, y) of view v (view coordinates) is shown on the screen:
// inside v and all its owners, not covered by a visible view in front, and
// the chain reaches the application.  Gives the screen position.
// shadowed: the cell lies in the drop shadow of a window in front.
bool cellVisible(const TView *v, int x, int y, int &sx, int &sy, bool *shadowed = nullptr);
constexpr uchar shadowAttr = 0x08;

// The test driver (created by startScreen when the test screen is selected).
std::unique_ptr<ScreenDriver> makeTestDriver(int w, int h);
std::unique_ptr<ScreenDriver> makeNcursesDriver();
// Ends the program with a message on stderr (status 1) when the terminal
// cannot place the cursor or is unknown; nothing is written to it.
void refuseUnusableTerminal();
// Requested test-screen size; 0 when the terminal is used.
extern int testWidth, testHeight;

// Hot letter of a "~X~"-marked text (upper case), 0 if none.
char hotKey(const char *s);
// Copy of a C string with new[] (nullptr stays nullptr).
char *newStr(const char *s);

// The process's current directory (no trailing '/' except for "/").
std::string currentDirectory();
// Absolute path with "." and ".." resolved lexically; no trailing '/'
// except for "/".  The path must be absolute.
std::string normalisePath(const std::string &path);
// Turns event into a new event (what, command) put for the next fetch, and
// clears the one being handled.
void repost(TView *v, TEvent &event, ushort what, ushort command);

// Standard palettes (entries, not length-prefixed).
extern const char cpAppColor[];
extern const int cpAppColorLen;

}  // namespace tv::detail
