// The desktop and the application: screen start-up, the event source and loop.
#include <algorithm>
#include <cmath>
#include "dos/stop_signals.h"
#include "tv/app.h"
#include "tv/detail.h"
#include "tv/menus.h"
#include "tv/typeahead.h"

using namespace tv::detail;

// ---- TBackground

TBackground::TBackground(const TRect &bounds, char aPattern) : TView(bounds), pattern(aPattern) {
  growMode = gfGrowHiX | gfGrowHiY;
}

// One buffer row filled with the pattern, capped at maxViewWidth cells, is written to every row of
// the view, because writeLine repeats the same buffer for all size.y lines.
void TBackground::draw() {
  TDrawBuffer b;
  b.moveChar(0, pattern, getColor(1), std::min(size.x, maxViewWidth));
  writeLine(0, 0, size.x, size.y, b);
}

TPalette &TBackground::getPalette() const {
  // The single entry maps the pattern's colour to entry 1 of the owner's palette.
  static TPalette p("\x01", 1);
  return p;
}

// ---- TDeskTop

const char TDeskTop::defaultBkgrnd = '\xB0';

TDeskTop::TDeskTop(const TRect &bounds) : TGroup(bounds) {
  growMode = gfGrowHiX | gfGrowHiY;
  // TDeskTopInit is a virtual base, so the most derived class's initializer has set
  // createBackground before this body runs; a null factory falls back to the default pattern.
  TBackground *(*make)(TRect) = createBackground ? createBackground : &TDeskTop::initBackground;
  background = make(getExtent());
  if (background) insert(background);
}

TBackground *TDeskTop::initBackground(TRect r) { return new TBackground(r, defaultBkgrnd); }

// Cleared before the group shuts down, so nothing reaches the background through this member while
// the subviews are torn down.
void TDeskTop::shutDown() {
  background = nullptr;
  TGroup::shutDown();
}

void TDeskTop::handleEvent(TEvent &event) {
  TGroup::handleEvent(event);
  if (event.what != evCommand) return;
  switch (event.message.command) {
    case cmNext:
      focusNext(false);
      clearEvent(event);
      break;
    case cmPrev:
      // Puts the current window directly in front of the background, the bottom of the window
      // stack, but only when the desktop agrees to release focus.
      if (valid(cmReleasedFocus) && current) current->putInFrontOf(background);
      clearEvent(event);
      break;
    default:
      break;
  }
}

namespace {
bool isTileable(TView *p) {
  return (p->options & ofTileable) && (p->state & sfVisible);
}
}  // namespace

// Views are gathered topmost first, and the size limits of the bottom view decide whether the
// cascade fits. The bottom view keeps the full rectangle; each view above it moves its top-left
// corner down and right by one more cell, while every bottom-right corner stays fixed.
void TDeskTop::cascade(const TRect &r) {
  std::vector<TView *> views;   // top first
  for (TView *p = first(); p; p = p->nextView())
    if (isTileable(p)) views.push_back(p);
  if (views.empty()) return;
  TPoint min, max;
  views.back()->sizeLimits(min, max);
  int n = static_cast<int>(views.size());
  // Each of the n views loses up to n-1 cells to the offsets. For example, with r 80 wide and n =
  // 5, a minimum width of 77 does not fit in the 76 columns that remain, so the desktop reports an
  // error instead.
  if (min.x > r.b.x - r.a.x - n + 1 || min.y > r.b.y - r.a.y - n + 1) {
    tileError();
    return;
  }
  // lock() holds back redrawing until unlock(), so the views are repainted once after all of them
  // have moved.
  lock();
  // bottom window at the top-left, each higher one moved down and right by one
  for (int i = 0; i < n; ++i) {
    TView *v = views[n - 1 - i];
    TRect nr(r.a.x + i, r.a.y + i, r.b.x, r.b.y);
    v->locate(nr);
  }
  unlock();
}

// Views are gathered topmost first and placed bottom first, so the bottom window takes the top of
// column 0.
void TDeskTop::tile(const TRect &r) {
  std::vector<TView *> views;
  for (TView *p = first(); p; p = p->nextView())
    if (isTileable(p)) views.push_back(p);
  int n = static_cast<int>(views.size());
  if (n == 0) return;
  // columns and rows as near a square as the count allows
  int cols = static_cast<int>(std::sqrt(static_cast<double>(n)));
  // For n = 5, sqrt gives 2, and 2*3 = 6 covers 5, so cols stays 2 and rows is 3. For n = 7, 2*3 =
  // 6 < 7, so cols becomes 3 and rows is 3.
  if (cols * cols < n) {
    if (cols * (cols + 1) < n) ++cols;
  }
  int rows = (n + cols - 1) / cols;
  int width = r.b.x - r.a.x, height = r.b.y - r.a.y;
  // rows is the largest number of views in any column, so this test checks the fullest column.
  if (width / cols < TWindow::minWinSize.x || height / rows < TWindow::minWinSize.y) {
    tileError();
    return;
  }
  lock();
  int index = 0;
  for (int c = 0; c < cols; ++c) {
    // the last columns take the remainder rows so all windows are used
    int inCol = n / cols + (c >= cols - n % cols ? 1 : 0);
    for (int rw = 0; rw < inCol && index < n; ++rw, ++index) {
      // Edges come from integer proportions, so neighbouring windows share their edges and the
      // last one reaches r.b. For example, width 80 with 3 columns gives x edges 0, 26, 53 and 80.
      TRect nr(r.a.x + width * c / cols, r.a.y + height * rw / inCol, r.a.x + width * (c + 1) / cols,
               r.a.y + height * (rw + 1) / inCol);
      views[n - 1 - index]->locate(nr);
    }
  }
  unlock();
}

// The beep happens only when a screen driver exists; otherwise a failed tile or cascade does
// nothing.
void TDeskTop::tileError() {
  if (tv::screenDriver()) tv::screenDriver()->beep();
}

// ---- TProgram

TProgram *TProgram::application = nullptr;
TStatusLine *TProgram::statusLine = nullptr;
TMenuBar *TProgram::menuBar = nullptr;
TDeskTop *TProgram::deskTop = nullptr;
int TProgram::appPalette = apColor;
TEvent TProgram::pending;

// The screen is started inside the TGroup base initializer, so TScreen's size is known before any
// view is built.
static TRect screenRect() {
  tv::startScreen();
  return TRect(0, 0, TScreen::screenWidth, TScreen::screenHeight);
}

// All commands 0..255 start enabled except the window commands. commandSetChanged is cleared so
// that idle() does not broadcast this initial set.
static void initCommands() {
  TCommandSet all;
  for (int i = 0; i < 256; ++i) all.enableCmd(i);
  all.disableCmd(cmZoom);
  all.disableCmd(cmClose);
  all.disableCmd(cmResize);
  all.disableCmd(cmNext);
  all.disableCmd(cmPrev);
  TView::curCommandSet = all;
  TView::commandSetChanged = false;
}

TProgram::TProgram() : TGroup(screenRect()) {
  application = this;
  pending.what = evNothing;
  tearingDown = false;
  initScreen();
  initCommands();
  state = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
  options = 0;
  TScreen::clearScreen();
  // The factories come from the virtual base TProgInit, which the most derived class has already
  // initialized; a null factory uses TProgram's own.
  TDeskTop *(*makeDesk)(TRect) = createDeskTop ? createDeskTop : &TProgram::initDeskTop;
  TStatusLine *(*makeStatus)(TRect) = createStatusLine ? createStatusLine : &TProgram::initStatusLine;
  TMenuBar *(*makeMenu)(TRect) = createMenuBar ? createMenuBar : &TProgram::initMenuBar;
  if ((deskTop = makeDesk(getExtent())) != nullptr) insert(deskTop);
  if ((statusLine = makeStatus(getExtent())) != nullptr) insert(statusLine);
  if ((menuBar = makeMenu(getExtent())) != nullptr) insert(menuBar);
  drawView();
}

// Only the current application tears down. The statics are cleared before the screen is stopped,
// so later code sees no desktop.
TProgram::~TProgram() {
  if (application == this) {
    tearingDown = true;
    destroySubViews();
    application = nullptr;
    deskTop = nullptr;
    statusLine = nullptr;
    menuBar = nullptr;
    tearingDown = false;
    tv::stopScreen();
  }
}

void TProgram::shutDown() {
  statusLine = nullptr;
  menuBar = nullptr;
  deskTop = nullptr;
  // The previous tearingDown value is restored, so a shutDown that runs during the destructor
  // leaves the flag true.
  bool saved = tearingDown;
  tearingDown = true;
  TGroup::shutDown();
  tearingDown = saved;
}

bool TProgram::canMoveFocus() { return !deskTop || deskTop->valid(cmReleasedFocus); }

// An invalid dialog has already been destroyed by validView, and cmCancel is returned. Data is
// copied back only for results other than cmCancel.
ushort TProgram::executeDialog(TDialog *pD, void *data) {
  ushort c = cmCancel;
  if (validView(pD)) {
    if (data) pD->setData(data);
    c = deskTop->execView(pD);
    if (c != cmCancel && data) pD->getData(data);
    TObject::destroy(pD);
  }
  return c;
}

void TProgram::getEvent(TEvent &event) {
  // A stop signal ends the program here, in whichever modal loop it waits.
  dos::stop_point();
  tv::ScreenDriver *d = tv::screenDriver();
  event.what = evNothing;
  // A queued putEvent wins over input and is consumed once.
  if (pending.what != evNothing) {
    event = pending;
    pending.what = evNothing;
  } else if (d) {
    // First a poll with a timeout of 0. Only when it finds nothing, and noWait is off, does the
    // program run idle(), place the cursor and flush drawing, then block with a timeout of -1.
    // This way the screen is flushed once per wait, not once per event.
    if (!d->getEvent(event, 0)) {
      event.what = evNothing;
      if (!noWait) {
        idle();
        resetCursor();
        tv::flushScreen();
        if (!d->getEvent(event, -1)) event.what = evNothing;
      }
    }
    // The driver is checked for a resize after every poll, whether or not an event arrived.
    if (d->resized()) tv::relayoutScreen();
  }
  // From here on the program works on what it got, until it asks again.
  if (!noWait) tv::noteWaitingForInput();
  if (statusLine) {
    // The status line sees every key, and any mouse press whose topmost containing subview
    // (firstThat searches front to back) is the status line.
    if ((event.what & evKeyDown) ||
        ((event.what & evMouseDown) &&
         firstThat([](TView *p, void *e) { return p->containsMouse(*static_cast<TEvent *>(e)); },
                   &event) == static_cast<TView *>(statusLine)))
      static_cast<TView *>(statusLine)->handleEvent(event);
  }
}

TPalette &TProgram::getPalette() const {
  static TPalette color(cpAppColor, static_cast<ushort>(cpAppColorLen));
  return color;
}

void TProgram::handleEvent(TEvent &event) {
  if (event.what == evKeyDown) {
    // Alt+1 to Alt+9 broadcast the digit as cmSelectWindowNum; for example, Alt+3 sends infoInt 3.
    // The key is cleared only when some window consumed the broadcast.
    char c = getAltChar(event.keyDown.keyCode);
    if (c >= '1' && c <= '9') {
      TEvent e;
      e.what = evBroadcast;
      e.message.command = cmSelectWindowNum;
      e.message.infoPtr = nullptr;
      e.message.infoInt = static_cast<short>(c - '0');
      if (deskTop) deskTop->handleEvent(e);
      if (e.what == evNothing) clearEvent(event);
    }
  }
  TGroup::handleEvent(event);
  if (event.what == evCommand && event.message.command == cmQuit) {
    endModal(cmQuit);
    clearEvent(event);
  }
}

void TProgram::idle() {
  if (statusLine) statusLine->update();
  if (commandSetChanged) {
    // The flag is cleared before broadcasting, so handlers that change the command set again
    // during the broadcast are announced at the next idle.
    commandSetChanged = false;
    message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
}

void TProgram::initScreen() {}

void TProgram::outOfMemory() {}

// There is a single slot, so a second putEvent before the next getEvent overwrites the first.
void TProgram::putEvent(TEvent &event) { pending = event; }

void TProgram::run() { execute(); }

// The window is destroyed and null is returned when it is invalid or when the desktop will not
// give up focus.
TWindow *TProgram::insertWindow(TWindow *pWin) {
  if (validView(pWin)) {
    if (canMoveFocus()) {
      deskTop->insert(pWin);
      return pWin;
    }
    TObject::destroy(pWin);
  }
  return nullptr;
}

void TProgram::setScreenMode(ushort mode) {
  TScreen::setVideoMode(mode);
  tv::relayoutScreen();
}

TView *TProgram::validView(TView *p) {
  if (!p) return nullptr;
  if (!p->valid(cmValid)) {
    TObject::destroy(p);
    return nullptr;
  }
  return p;
}

TStatusLine *TProgram::initStatusLine(TRect r) {
  r.a.y = r.b.y - 1;
  // The definition covers help contexts 0 to 0xFFFF. Items with null text are not drawn but still
  // turn their keys into commands.
  return new TStatusLine(r, *new TStatusDef(0, 0xFFFF) +
                                *new TStatusItem("~Alt-X~ Exit", kbAltX, cmQuit) +
                                *new TStatusItem(nullptr, kbF10, cmMenu) +
                                *new TStatusItem(nullptr, kbAltF3, cmClose) +
                                *new TStatusItem(nullptr, kbF5, cmZoom) +
                                *new TStatusItem(nullptr, kbCtrlF5, cmResize));
}

TMenuBar *TProgram::initMenuBar(TRect r) {
  r.b.y = r.a.y + 1;
  return new TMenuBar(r, new TMenu());
}

TDeskTop *TProgram::initDeskTop(TRect r) {
  // The desktop takes the rows between the menu bar and the status line.
  r.a.y++;
  r.b.y--;
  return new TDeskTop(r);
}

void TProgram::addWatchFd(int fd) { tv::addWatchFd(fd); }
void TProgram::removeWatchFd(int fd) { tv::removeWatchFd(fd); }

// ---- TApplication

TApplication::TApplication() {}

TApplication::~TApplication() {}

void TApplication::suspend() { TScreen::suspend(); }

void TApplication::resume() {
  TScreen::resume();
  TScreen::clearScreen();
  drawView();
}

void TApplication::handleEvent(TEvent &event) { TProgram::handleEvent(event); }

TRect TApplication::getTileRect() { return deskTop ? deskTop->getExtent() : getExtent(); }

void TApplication::cascade() {
  if (deskTop) deskTop->cascade(getTileRect());
}

void TApplication::tile() {
  if (deskTop) deskTop->tile(getTileRect());
}
