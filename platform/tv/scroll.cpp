// Scroll bars and scrollers.
#include <algorithm>
#include <cstring>
#include "tv/detail.h"
#include "tv/scroll.h"

using namespace tv::detail;

// ---- TScrollBar

TScrollBar::TScrollBar(const TRect &bounds) : TView(bounds) {
  // A width of 1 makes the bar vertical. chars holds both arrows, the track, the indicator and the
  // fill used when the range is empty.
  if (size.x == 1) {
    growMode = gfGrowLoX | gfGrowHiX | gfGrowHiY;
    std::memcpy(chars, "\x1E\x1F\xB1\xFE\xB2", 5);
  } else {
    growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
    std::memcpy(chars, "\x11\x10\xB1\xFE\xB2", 5);
  }
}

TPalette &TScrollBar::getPalette() const {
  static TPalette p("\x04\x05\x05", 3);
  return p;
}

// Never less than 3, so that both arrows and at least one track cell fit.
int TScrollBar::getSize() { return std::max(size.x == 1 ? size.y : size.x, 3); }

// Maps value onto the track cells 1..size-2, rounded to the nearest cell. For example, with size
// 12, range 0..100 and value 50: (50*9+50)/100 = 5, plus 1 gives cell 6. An empty range puts the
// indicator at 1.
int TScrollBar::getPos() {
  int r = maxVal - minVal;
  if (r <= 0) return 1;
  // The product is taken in long long so that large ranges cannot overflow int.
  return static_cast<int>((static_cast<long long>(value - minVal) * (getSize() - 3) + (r >> 1)) / r) + 1;
}

void TScrollBar::draw() {
  TDrawBuffer b;
  // s is the index of the last cell, which holds the second arrow.
  int s = getSize() - 1;
  ushort cPage = getColor(1), cArrows = getColor(2);
  b.moveChar(0, chars[0], static_cast<uchar>(cArrows), 1);
  // With no range, the whole track is drawn in the fill character and no indicator is shown.
  if (maxVal == minVal) {
    b.moveChar(1, chars[4], static_cast<uchar>(cPage), s - 1);
  } else {
    b.moveChar(1, chars[2], static_cast<uchar>(cPage), s - 1);
    b.moveChar(getPos(), chars[3], static_cast<uchar>(cArrows), 1);
  }
  b.moveChar(s, chars[1], static_cast<uchar>(cArrows), 1);
  if (size.x == 1) {
    // The draw buffer is laid out in a line, so a vertical bar writes it out one cell per row.
    for (int y = 0; y < size.y && y < maxViewWidth; ++y) writeBuf(0, y, 1, 1, &b.data[y]);
  } else {
    writeLine(0, 0, size.x, 1, b);
  }
}

// Bit 1 of part chooses a page step over an arrow step, and bit 0 makes the step go forward rather
// than back.
int TScrollBar::scrollStep(int part) {
  int step = (part & 2) ? pgStep : arStep;
  return (part & 1) ? step : -step;
}

void TScrollBar::scrollDraw() { message(owner, evBroadcast, cmScrollBarChanged, this); }

// A maximum below the minimum is raised to it, and the value is clamped, so setParams(150, 0, 100,
// …) stores 100. The bar redraws only when the value or the range changes, and broadcasts only
// when the value changes. The steps are always stored, without a redraw.
void TScrollBar::setParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep) {
  if (aMax < aMin) aMax = aMin;
  aValue = std::clamp(aValue, aMin, aMax);
  int sValue = value;
  if (sValue != aValue || minVal != aMin || maxVal != aMax) {
    value = aValue;
    minVal = aMin;
    maxVal = aMax;
    drawView();
    if (sValue != aValue) scrollDraw();
  }
  pgStep = aPgStep;
  arStep = aArStep;
}

void TScrollBar::setRange(int aMin, int aMax) { setParams(value, aMin, aMax, pgStep, arStep); }
void TScrollBar::setStep(int aPgStep, int aArStep) { setParams(value, minVal, maxVal, aPgStep, aArStep); }
void TScrollBar::setValue(int aValue) { setParams(aValue, minVal, maxVal, pgStep, arStep); }

void TScrollBar::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  bool vertical = size.x == 1;
  if (event.what == evMouseDown) {
    // The owner hears of the click before any tracking starts.
    message(owner, evBroadcast, cmScrollBarClicked, this);
    // Returns -1 outside the bar and sbIndicator on the indicator cell; otherwise it picks one of
    // the four horizontal parts from where the mark lies, adding 4 for a vertical bar.
    auto partAt = [&](TPoint m) -> int {
      int mark = vertical ? m.y : m.x;
      int p = getPos(), s = getSize() - 1;
      if (!getExtent().contains(m)) return -1;
      if (mark == p) return sbIndicator;
      int part;
      if (mark < 1) part = sbLeftArrow;
      else if (mark < p) part = sbPageLeft;
      else if (mark < s) part = sbPageRight;
      else part = sbRightArrow;
      if (vertical) part += 4;
      return part;
    };
    TPoint m = makeLocal(event.mouse.where);
    int part = partAt(m);
    if (part == sbIndicator) {
      // Dragging maps the mouse position back to a value, rounded. For example, with size 12 (s =
      // 9) and range 0..100, the mouse at cell 6 gives pos 5 and a value of (500+4)/9 = 56.
      do {
        m = makeLocal(event.mouse.where);
        int s = getSize() - 3;
        int pos = std::clamp((vertical ? m.y : m.x) - 1, 0, std::max(s, 0));
        if (s > 0) setValue(minVal + static_cast<int>((static_cast<long long>(pos) * (maxVal - minVal) + (s >> 1)) / s));
      } while (mouseEvent(event, evMouseMove));
    } else if (part >= 0) {
      // Holding the button on an arrow or the track repeats the step on each auto event, but only
      // while the mouse is still over the part first pressed.
      do {
        m = makeLocal(event.mouse.where);
        // part % 4 removes the vertical offset, so scrollStep sees the same bits for both
        // orientations.
        if (partAt(m) == part) setValue(value + scrollStep(part % 4));
      } while (mouseEvent(event, evMouseAuto));
    }
    clearEvent(event);
  } else if (event.what == evKeyDown && (state & sfVisible)) {
    int i = value;
    ushort k = ctrlToArrow(event.keyDown.keyCode);
    if (vertical) {
      switch (k) {
        case kbUp: i -= arStep; break;
        case kbDown: i += arStep; break;
        case kbPgUp: i -= pgStep; break;
        case kbPgDn: i += pgStep; break;
        case kbCtrlPgUp: i = minVal; break;
        case kbCtrlPgDn: i = maxVal; break;
        // Keys the bar does not use return at once, leaving the event for other views.
        default: return;
      }
    } else {
      switch (k) {
        case kbLeft: i -= arStep; break;
        case kbRight: i += arStep; break;
        case kbCtrlLeft: i -= pgStep; break;
        case kbCtrlRight: i += pgStep; break;
        case kbHome: i = minVal; break;
        case kbEnd: i = maxVal; break;
        default: return;
      }
    }
    message(owner, evBroadcast, cmScrollBarClicked, this);
    setValue(i);
    clearEvent(event);
  }
}

// ---- TScroller

TScroller::TScroller(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar)
    : TView(bounds), hScrollBar(aHScrollBar), vScrollBar(aVScrollBar) {
  options |= ofSelectable;
  // Broadcasts are needed to hear cmScrollBarChanged from its scroll bars.
  eventMask |= evBroadcast;
}

// The scroll bars are not deleted here; the pointers are cleared before TView::shutDown runs.
void TScroller::shutDown() {
  hScrollBar = vScrollBar = nullptr;
  TView::shutDown();
}

TPalette &TScroller::getPalette() const {
  static TPalette p("\x06\x07", 2);
  return p;
}

// Holding drawLock makes the redraws inside setLimit only set drawFlag; that flag is then dropped,
// and a single drawView covers both the new bounds and the new limits.
void TScroller::changeBounds(const TRect &bounds) {
  setBounds(bounds);
  ++drawLock;
  setLimit(limit.x, limit.y);
  --drawLock;
  drawFlag = false;
  drawView();
}

void TScroller::checkDraw() {
  if (drawLock == 0 && drawFlag) {
    drawFlag = false;
    drawView();
  }
}

void TScroller::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  // The infoPtr check stops a broadcast with a null pointer from matching a missing scroll bar.
  if (event.what == evBroadcast && event.message.command == cmScrollBarChanged &&
      (event.message.infoPtr == hScrollBar || event.message.infoPtr == vScrollBar) &&
      event.message.infoPtr)
    scrollDraw();
}

void TScroller::scrollDraw() {
  TPoint d{hScrollBar ? hScrollBar->value : delta.x, vScrollBar ? vScrollBar->value : delta.y};
  if (d != delta) {
    setCursor(cursor.x + delta.x - d.x, cursor.y + delta.y - d.y);
    delta = d;
    if (drawLock)
      drawFlag = true;
    else
      drawView();
  }
}

// setValue broadcasts cmScrollBarChanged, which comes back to this scroller's scrollDraw while
// drawLock is held, so it only sets drawFlag; checkDraw then redraws at most once. Without bars,
// the offset is clamped to 0..limit-size.
void TScroller::scrollTo(int x, int y) {
  ++drawLock;
  if (hScrollBar)
    hScrollBar->setValue(x);
  if (vScrollBar)
    vScrollBar->setValue(y);
  // without scroll bars the position is kept within the limits directly
  TPoint d{hScrollBar ? hScrollBar->value : std::clamp(x, 0, std::max(limit.x - size.x, 0)),
           vScrollBar ? vScrollBar->value : std::clamp(y, 0, std::max(limit.y - size.y, 0))};
  if (d != delta) {
    delta = d;
    drawFlag = true;
  }
  --drawLock;
  checkDraw();
}

// Each bar's range becomes 0..limit-size, with a page step of size-1. For example, a limit of 100
// rows in a view 20 high gives 0..80 and a step of 19. A limit smaller than the view gives the
// empty range 0..0.
void TScroller::setLimit(int x, int y) {
  limit = {x, y};
  ++drawLock;
  if (hScrollBar)
    hScrollBar->setParams(hScrollBar->value, 0, x - size.x, size.x - 1, hScrollBar->arStep);
  if (vScrollBar)
    vScrollBar->setParams(vScrollBar->value, 0, y - size.y, size.y - 1, vScrollBar->arStep);
  --drawLock;
  checkDraw();
}

// The bar is shown or hidden according to the scroller's sfActive|sfSelected state.
void TScroller::showSBar(TScrollBar *sBar) {
  if (!sBar) return;
  if (getState(sfActive | sfSelected))
    sBar->show();
  else
    sBar->hide();
}

void TScroller::setState(ushort aState, bool enable) {
  TView::setState(aState, enable);
  if (aState & (sfActive | sfSelected)) {
    showSBar(hScrollBar);
    showSBar(vScrollBar);
  }
}
