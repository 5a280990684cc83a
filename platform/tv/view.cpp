// TView: geometry, state, drawing with clipping, events, commands, colours.
#include <algorithm>
#include <climits>
#include <cstring>
#include "tv/app.h"
#include "tv/detail.h"
#include "tv/group.h"

bool TView::showMarkers = false;
uchar TView::errorAttr = 0xCF;
// One command set is shared by every view. The methods below set commandSetChanged only when a
// call really alters that set.
TCommandSet TView::curCommandSet;
bool TView::commandSetChanged = false;

namespace tv::detail {
// eventAvail sets this only for the length of its one getEvent call.
bool noWait = false;
// While true, drawView and writeCells do nothing.
bool tearingDown = false;

// Returns the character after the first '~', upper-cased, so "~F~ile" gives 'F'. No tilde, a null
// string or a tilde at the end gives 0.
char hotKey(const char *s) {
  const char *p = s ? std::strchr(s, '~') : nullptr;
  if (!p || !p[1]) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
}

// The copy is allocated with new[], so its owner must free it with delete[]; null stays null.
char *newStr(const char *s) {
  if (!s) return nullptr;
  char *d = new char[std::strlen(s) + 1];
  std::strcpy(d, s);
  return d;
}

// Walks from v up through its owners, turning (x, y) into each owner's coordinates. The cell is
// hidden when a view on the way is invisible, when the cell falls outside it, or when a visible
// sibling earlier in the owner's list covers it. The chain must end at TProgram::application, and
// sx, sy then hold screen coordinates inside the screen.
bool cellVisible(const TView *v, int x, int y, int &sx, int &sy, bool *shadowed) {
  const TView *cur = v;
  if (shadowed) *shadowed = false;
  while (cur) {
    if (!(cur->state & sfVisible)) return false;
    if (x < 0 || y < 0 || x >= cur->size.x || y >= cur->size.y) return false;
    TGroup *g = cur->owner;
    if (!g) {
      if (cur != TProgram::application) return false;
      sx = x + cur->origin.x;
      sy = y + cur->origin.y;
      return sx >= 0 && sy >= 0 && sx < TScreen::screenWidth && sy < TScreen::screenHeight;
    }
    x += cur->origin.x;
    y += cur->origin.y;
    // views in front of cur (from the top down to cur) cover it
    for (TView *s = g->first(); s && s != cur; s = s->next) {
      if (!(s->state & sfVisible)) continue;
      // A covering sibling hides the cell outright. Otherwise a shadowed sibling at (10,5) sized
      // 20 by 8 shades cells with x from 12 to 31 and y from 6 to 13.
      if (x >= s->origin.x && y >= s->origin.y && x < s->origin.x + s->size.x &&
          y < s->origin.y + s->size.y)
        return false;
      // the shadow: two columns to the right, one row below
      if (shadowed && (s->state & sfShadow) && x >= s->origin.x + 2 && y >= s->origin.y + 1 &&
          x < s->origin.x + s->size.x + 2 && y < s->origin.y + s->size.y + 1)
        *shadowed = true;
    }
    cur = g;
  }
  return false;
}

}  // namespace tv::detail

using namespace tv::detail;

TView::TView(const TRect &bounds) { setBounds(bounds); }

TView::~TView() {
  // A view deleted without destroy() still leaves its owner's list.
  if (owner) {
    TGroup *g = owner;
    // current is cleared first so the owner is not left pointing at a deleted view.
    if (g->current == this) g->current = nullptr;
    g->removeView(this);
    owner = nullptr;
  }
}

void TView::shutDown() {
  // The view is hidden first, so the owner redraws the area without it before it leaves the list.
  hide();
  if (owner) owner->remove(this);
  TObject::shutDown();
}

// ---- geometry

void TView::sizeLimits(TPoint &min, TPoint &max) {
  min = {0, 0};
  if (owner)
    max = owner->size;
  else
    max = {INT_MAX / 2, INT_MAX / 2};
}

TRect TView::getBounds() const { return TRect(origin, origin + size); }
TRect TView::getExtent() const { return TRect(0, 0, size.x, size.y); }
// Gives the part of the view inside its owner, in the view's own coordinates. A view at (5,3)
// sized 10 by 4 in an owner 12 wide gives (0,0,7,4).
TRect TView::getClipRect() const {
  TRect clip = getBounds();
  if (owner) clip.intersect(owner->getExtent());
  clip.move(-origin.x, -origin.y);
  return clip;
}

bool TView::mouseInView(TPoint mouse) {
  TPoint p = makeLocal(mouse);
  return getExtent().contains(p);
}

bool TView::containsMouse(TEvent &event) {
  return (state & sfVisible) && mouseInView(event.mouse.where);
}

void TView::locate(TRect &bounds) {
  TPoint min, max;
  sizeLimits(min, max);
  // Clamps the width between the limits; the max keeps the range valid when the upper limit is
  // below the lower one.
  bounds.b.x = bounds.a.x + std::clamp(bounds.b.x - bounds.a.x, min.x, std::max(min.x, max.x));
  bounds.b.y = bounds.a.y + std::clamp(bounds.b.y - bounds.a.y, min.y, std::max(min.y, max.y));
  if (bounds != getBounds()) {
    // The view is invisible during changeBounds, so its own drawView does nothing. One redraw of
    // the owner then covers both the old area and the new one.
    bool visible = state & sfVisible;
    if (visible && owner) state &= ~sfVisible;
    changeBounds(bounds);
    if (visible && owner) {
      state |= sfVisible;
      owner->drawView();
    }
  }
}

void TView::calcBounds(TRect &bounds, TPoint delta) {
  bounds = getBounds();
  auto grow = [&](int &i, int s, int d) {
    if (growMode & gfGrowRel) {
      // With gfGrowRel the edge scales with the owner, rounded. For owner size s of 100 and change
      // d of 20, edge 40 becomes (4000 + 40) / 80 = 50. Otherwise the edge just moves by d.
      if (s - d != 0) i = (i * s + ((s - d) >> 1)) / (s - d);
    } else {
      i += d;
    }
  };
  // Requires an owner: owner is read here without a check.
  int sx = owner->size.x, sy = owner->size.y;
  if (growMode & gfGrowLoX) grow(bounds.a.x, sx, delta.x);
  if (growMode & gfGrowHiX) grow(bounds.b.x, sx, delta.x);
  if (growMode & gfGrowLoY) grow(bounds.a.y, sy, delta.y);
  if (growMode & gfGrowHiY) grow(bounds.b.y, sy, delta.y);
  TPoint min, max;
  sizeLimits(min, max);
  bounds.b.x = bounds.a.x + std::clamp(bounds.b.x - bounds.a.x, min.x, std::max(min.x, max.x));
  bounds.b.y = bounds.a.y + std::clamp(bounds.b.y - bounds.a.y, min.y, std::max(min.y, max.y));
}

void TView::changeBounds(const TRect &bounds) {
  setBounds(bounds);
  drawView();
}

void TView::growTo(int x, int y) {
  TRect r(origin.x, origin.y, origin.x + x, origin.y + y);
  locate(r);
}

void TView::moveTo(int x, int y) {
  TRect r(x, y, x + size.x, y + size.y);
  locate(r);
}

void TView::setBounds(const TRect &bounds) {
  origin = bounds.a;
  size = bounds.b - bounds.a;
}

TPoint TView::makeGlobal(TPoint source) const {
  // Adds the origins of this view and each owner up to the root; makeLocal subtracts the same sum.
  for (const TView *v = this; v; v = v->owner) source += v->origin;
  return source;
}

TPoint TView::makeLocal(TPoint source) const {
  for (const TView *v = this; v; v = v->owner) source -= v->origin;
  return source;
}

// ---- state

ushort TView::getHelpCtx() {
  if (state & sfDragging) return hcDragging;
  return helpCtx;
}

bool TView::valid(ushort) { return true; }

void TView::hide() {
  if (state & sfVisible) setState(sfVisible, false);
}

void TView::show() {
  if (!(state & sfVisible)) setState(sfVisible, true);
}

void TView::draw() {
  TDrawBuffer b;
  b.moveChar(0, ' ', getColor(1), size.x);
  writeLine(0, 0, size.x, size.y, b);
}

static int drawDepth = 0;

void TView::drawView() {
  if (tearingDown || !exposed()) return;
  // drawDepth counts nested drawView calls, so the screen is flushed once, after the outermost
  // draw returns.
  ++drawDepth;
  draw();
  --drawDepth;
  if (drawDepth == 0) tv::flushScreen();
}

bool TView::exposed() const {
  const TView *v = this;
  for (; v; v = v->owner) {
    // A view is exposed only if every view up the chain is visible and non-empty, and the chain
    // ends at the application.
    if (!(v->state & sfVisible) || v->size.x <= 0 || v->size.y <= 0) return false;
    if (!v->owner) return v == TProgram::application;
  }
  return false;
}

bool TView::focus() {
  bool result = true;
  // A view that is already selected or modal needs nothing. Otherwise the owner is focused first,
  // up the chain. If the owner's current view has ofValidate, it may refuse to give up focus
  // through valid(cmReleasedFocus).
  if (!(state & (sfSelected | sfModal))) {
    if (owner) {
      result = owner->focus();
      if (result) {
        if (!owner->current || !(owner->current->options & ofValidate) ||
            owner->current->valid(cmReleasedFocus))
          select();
        else
          return false;
      }
    }
  }
  return result;
}

void TView::setState(ushort aState, bool enable) {
  if (enable)
    state |= aState;
  else
    state &= ~aState;
  // The flags change even without an owner; only the redraws and the broadcast below need one.
  if (!owner) return;
  switch (aState) {
    case sfVisible:
      if (owner->state & sfExposed) setState(sfExposed, enable);
      // a shadow falls on the views behind: those are drawn again too
      if (enable && !(state & sfShadow))
        drawView();
      else
        owner->drawView();
      // A selectable view that shows or hides makes the owner reset its current view.
      if (options & ofSelectable) owner->resetCurrent();
      break;
    case sfCursorVis:
    case sfCursorIns:
      drawCursor();
      break;
    case sfFocused:
      resetCursor();
      message(owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
      break;
    default:
      break;
  }
}

void TView::select() {
  if (!(options & ofSelectable)) return;
  if (options & ofTopSelect)
    makeFirst();
  else if (owner)
    owner->setCurrent(this, normalSelect);
}

// ---- data

ushort TView::dataSize() { return 0; }
void TView::getData(void *) {}
void TView::setData(void *) {}

// ---- cursor

void TView::blockCursor() { setState(sfCursorIns, true); }
void TView::normalCursor() { setState(sfCursorIns, false); }
void TView::setCursor(int x, int y) {
  cursor = {x, y};
  drawCursor();
}
void TView::showCursor() { setState(sfCursorVis, true); }
void TView::hideCursor() { setState(sfCursorVis, false); }
void TView::drawCursor() {
  if (state & sfFocused) resetCursor();
}

void TView::resetCursor() {
  // The focused chain ends here: show the cursor if this view wants it and
  // its cell is not covered.
  int sx = -1, sy = -1;
  bool show = (state & (sfVisible | sfCursorVis | sfFocused)) == (sfVisible | sfCursorVis | sfFocused) &&
              cellVisible(this, cursor.x, cursor.y, sx, sy);
  tv::setScreenCursor(sx, sy, show, state & sfCursorIns);
}

// ---- events

void TView::clearEvent(TEvent &event) {
  event.what = evNothing;
  event.message.infoPtr = this;
}

bool TView::eventAvail() {
  TEvent event;
  // noWait is set only for this one call and then restored. Any event found is put back so that
  // the next getEvent still sees it.
  bool saved = noWait;
  noWait = true;
  getEvent(event);
  noWait = saved;
  if (event.what != evNothing) putEvent(event);
  return event.what != evNothing;
}

void TView::getEvent(TEvent &event) {
  if (owner)
    owner->getEvent(event);
  else
    event.what = evNothing;
}

void TView::handleEvent(TEvent &event) {
  if (event.what == evMouseDown) {
    if (!(state & (sfSelected | sfDisabled)) && (options & ofSelectable)) {
      if (!focus() || !(options & ofFirstClick)) clearEvent(event);
    }
  }
}

void TView::putEvent(TEvent &event) {
  if (owner) owner->putEvent(event);
}

void TView::keyEvent(TEvent &event) {
  do {
    getEvent(event);
    // When takeDryEnd() reports true, the wait stops and the caller gets an Esc key instead.
    if (takeDryEnd()) {
      event.what = evKeyDown;
      event.keyDown.keyCode = kbEsc;
      event.keyDown.controlKeyState = 0;
      return;
    }
  } while (event.what != evKeyDown);
}

bool TView::mouseEvent(TEvent &event, ushort mask) {
  do {
    getEvent(event);
    // This is reported the same way as a release, so a drag loop ends.
    if (takeDryEnd()) {
      event.what = evMouseUp;
      return false;
    }
  } while (!(event.what & (mask | evMouseUp)));
  return event.what != evMouseUp;
}

// ---- commands

bool TView::commandEnabled(ushort command) {
  // Commands above 255 are always enabled; only 0 to 255 are looked up in the set.
  return command > 255 || curCommandSet.has(command);
}

void TView::disableCommands(TCommandSet &commands) {
  // Compares the set before and after, so commandSetChanged becomes true only when the set really
  // changed.
  TCommandSet before = curCommandSet;
  curCommandSet.disableCmd(commands);
  commandSetChanged = commandSetChanged || before != curCommandSet;
}

void TView::enableCommands(TCommandSet &commands) {
  TCommandSet before = curCommandSet;
  curCommandSet.enableCmd(commands);
  commandSetChanged = commandSetChanged || before != curCommandSet;
}

void TView::disableCommand(ushort command) {
  if (curCommandSet.has(command)) commandSetChanged = true;
  curCommandSet.disableCmd(command);
}

void TView::enableCommand(ushort command) {
  if (!curCommandSet.has(command)) commandSetChanged = true;
  curCommandSet.enableCmd(command);
}

void TView::getCommands(TCommandSet &commands) { commands = curCommandSet; }

void TView::setCommands(TCommandSet &commands) {
  commandSetChanged = commandSetChanged || curCommandSet != commands;
  curCommandSet = commands;
}

void TView::setCmdState(TCommandSet &commands, bool enable) {
  if (enable)
    enableCommands(commands);
  else
    disableCommands(commands);
}

// ---- modal

void TView::endModal(ushort command) {
  if (TView *p = TopView()) p->endModal(command);
}

ushort TView::execute() { return cmCancel; }

// ---- colours

ushort TView::getColor(ushort color) {
  // The low and high bytes are mapped separately, so one call can give two attributes. A zero high
  // byte stays zero.
  ushort result = mapColor(static_cast<uchar>(color & 0xFF));
  if (color >> 8) result |= static_cast<ushort>(mapColor(static_cast<uchar>(color >> 8)) << 8);
  return result;
}

TPalette &TView::getPalette() const {
  static TPalette empty;
  return empty;
}

uchar TView::mapColor(uchar color) {
  // Walks from this view up its owners, and each non-empty palette maps the index to a new one. An
  // index of 0, or one past a palette's size, gives errorAttr. An empty palette passes the value
  // on unchanged.
  if (color == 0) return errorAttr;
  for (const TView *cur = this; cur; cur = cur->owner) {
    const TPalette &p = cur->getPalette();
    if (p.size() != 0) {
      if (color > p.size()) return errorAttr;
      color = p[color];
      if (color == 0) return errorAttr;
    }
  }
  return color;
}

// ---- z-order

TView *TView::nextView() { return (owner && this == owner->last) ? nullptr : next; }

TView *TView::prevView() { return (owner && this == owner->first()) ? nullptr : prev(); }

TView *TView::prev() {
  TView *p = this;
  while (p->next && p->next != this) p = p->next;
  return p;
}

void TView::makeFirst() {
  if (owner) putInFrontOf(owner->first());
}

void TView::putInFrontOf(TView *target) {
  // Does nothing when the view has no owner, would not move, or the target belongs to another
  // group.
  if (!owner || target == this || target == nextView() || (target && target->owner != owner)) return;
  TGroup *g = owner;
  g->removeView(this);
  g->insertView(this, target);
  if (state & sfVisible) {
    g->drawView();
    if (options & ofSelectable) g->resetCurrent();
  }
}

TView *TView::TopView() {
  TView *p = this;
  while (p && !(p->state & sfModal)) p = p->owner;
  return p;
}

// ---- writing

void TView::writeCells(int x, int y, int count, const ushort *cells) {
  if (tearingDown || !TScreen::screenBuffer) return;
  for (int i = 0; i < count; ++i) {
    int sx, sy;
    bool shadowed;
    if (cellVisible(this, x + i, y, sx, sy, &shadowed)) {
      ushort c = cells[i];
      // A shaded cell keeps its character and takes shadowAttr as its attribute.
      if (shadowed) c = static_cast<ushort>((c & 0x00FF) | (shadowAttr << 8));
      TScreen::screenBuffer[sy * TScreen::screenWidth + sx] = c;
      screenDirty = true;
    }
  }
}

void TView::writeBuf(int x, int y, int w, int h, const void *buf) {
  const ushort *cells = static_cast<const ushort *>(buf);
  for (int row = 0; row < h; ++row) writeCells(x, y + row, w, cells + row * w);
}

void TView::writeBuf(int x, int y, int w, int h, const TDrawBuffer &b) {
  // Rows are written only while they fit within the draw buffer's maxViewWidth cells.
  for (int row = 0; row < h && (row + 1) * w <= maxViewWidth; ++row)
    writeCells(x, y + row, w, b.data + row * w);
}

void TView::writeLine(int x, int y, int w, int h, const void *buf) {
  // The same w cells are written to each of the h rows.
  for (int row = 0; row < h; ++row) writeCells(x, y + row, w, static_cast<const ushort *>(buf));
}

void TView::writeLine(int x, int y, int w, int h, const TDrawBuffer &b) {
  writeLine(x, y, std::min(w, maxViewWidth), h, static_cast<const void *>(b.data));
}

void TView::writeChar(int x, int y, char c, uchar color, int count) {
  TDrawBuffer b;
  b.moveChar(0, c, mapColor(color), std::min(count, maxViewWidth));
  writeCells(x, y, std::min(count, maxViewWidth), b.data);
}

void TView::writeStr(int x, int y, const char *str, uchar color) {
  TDrawBuffer b;
  int n = b.moveStr(0, str, mapColor(color));
  writeCells(x, y, n, b.data);
}

// ---- message

void *message(TView *receiver, ushort what, ushort command, void *infoPtr) {
  // The result is non-null only when the receiver cleared the event. clearEvent stores the
  // handling view in infoPtr, so the result is that view unless the handler stored something else.
  if (!receiver) return nullptr;
  TEvent event;
  event.what = what;
  event.message.command = command;
  event.message.infoPtr = infoPtr;
  receiver->handleEvent(event);
  if (event.what == evNothing) return event.message.infoPtr;
  return nullptr;
}
