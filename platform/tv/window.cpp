// Frames, windows, dialogs, and dragging a view by mouse or keyboard.
#include <algorithm>
#include <cstring>
#include "tv/detail.h"
#include "tv/scroll.h"
#include "tv/window.h"

using namespace tv::detail;

// ---- dragging (a TView operation, used by windows)

static void moveGrow(TView *v, TPoint p, TPoint s, const TRect &limits, TPoint minSize,
                     TPoint maxSize, uchar mode) {
  // Size is clamped first. If maxSize is below minSize, std::max makes minSize win, which keeps
  // clamp's low <= high rule. Example: min 16, max 80, requested 10 gives 16.
  s.x = std::clamp(s.x, minSize.x, std::max(minSize.x, maxSize.x));
  s.y = std::clamp(s.y, minSize.y, std::max(minSize.y, maxSize.y));
  // Keeps at least one column and row of the view inside limits. Example: limits 0..80 and s.x 20
  // allow p.x from -19 to 79.
  p.x = std::min(std::max(p.x, limits.a.x - s.x + 1), limits.b.x - 1);
  p.y = std::min(std::max(p.y, limits.a.y - s.y + 1), limits.b.y - 1);
  // The dmLimit flags tighten this: Lo keeps the left or top edge inside limits, Hi keeps the
  // right or bottom edge inside.
  if (mode & dmLimitLoX) p.x = std::max(p.x, limits.a.x);
  if (mode & dmLimitLoY) p.y = std::max(p.y, limits.a.y);
  if (mode & dmLimitHiX) p.x = std::min(p.x, limits.b.x - s.x);
  if (mode & dmLimitHiY) p.y = std::min(p.y, limits.b.y - s.y);
  TRect r(p.x, p.y, p.x + s.x, p.y + s.y);
  v->locate(r);
}

// Sets sfDragging for the whole drag. TFrame::setState redraws on that flag, and TFrame::draw
// treats a dragging frame as inactive.
void TView::dragView(TEvent &event, uchar mode, TRect &limits, TPoint minSize, TPoint maxSize) {
  setState(sfDragging, true);
  if (event.what == evMouseDown) {
    if (mode & dmDragMove) {
      // Offset from the grab point to origin, so the same spot stays under the pointer. The
      // do-while moves once for the press, then once per move until mouseEvent reports the button
      // up.
      TPoint p = origin - event.mouse.where;
      do {
        moveGrow(this, event.mouse.where + p, size, limits, minSize, maxSize, mode);
      } while (mouseEvent(event, evMouseMove));
    } else {
      // Here origin stays fixed and the bottom-right corner follows the pointer at the same
      // offset.
      TPoint p = size - event.mouse.where;
      do {
        moveGrow(this, origin, event.mouse.where + p, limits, minSize, maxSize, mode);
      } while (mouseEvent(event, evMouseMove));
    }
  } else {
    // Saved so that Esc can undo the whole keyboard drag.
    TRect saveBounds = getBounds();
    do {
      // Restarts from the current origin and size on each key, because moveGrow may have clamped
      // the previous step.
      TPoint p = origin, s = size;
      keyEvent(event);
      // Resizes when only dmDragGrow is allowed, or when both modes are allowed and Shift is held.
      // With dmDragMove|dmDragGrow, an arrow moves and Shift+arrow resizes.
      bool grow = (mode & dmDragGrow) &&
                  (!(mode & dmDragMove) || (event.keyDown.controlKeyState & kbShift));
      // t aliases either the position or the size, so the arrow cases serve both.
      TPoint &t = grow ? s : p;
      switch (event.keyDown.keyCode) {
        case kbLeft: t.x--; break;
        case kbRight: t.x++; break;
        case kbUp: t.y--; break;
        case kbDown: t.y++; break;
        case kbCtrlLeft: t.x -= 8; break;
        case kbCtrlRight: t.x += 8; break;
        // Home, End, PgUp and PgDn only act when moving: they snap an edge to the limits. End puts
        // the right edge at limits.b.x.
        case kbHome: if (!grow) p.x = limits.a.x; break;
        case kbEnd: if (!grow) p.x = limits.b.x - s.x; break;
        case kbPgUp: if (!grow) p.y = limits.a.y; break;
        case kbPgDn: if (!grow) p.y = limits.b.y - s.y; break;
        default: break;
      }
      // Every key, including Esc, Enter and unlisted ones, passes through moveGrow, so the limits
      // are re-applied each time.
      moveGrow(this, p, s, limits, minSize, maxSize, mode);
    } while (event.keyDown.keyCode != kbEsc && event.keyDown.keyCode != kbEnter);
    // Esc restores the saved bounds; Enter keeps the last ones.
    if (event.keyDown.keyCode == kbEsc) locate(saveBounds);
  }
  setState(sfDragging, false);
}

// ---- TFrame

TFrame::TFrame(const TRect &bounds) : TView(bounds) {
  // Grows on its right and bottom with the owner, so it keeps covering the window's extent.
  growMode = gfGrowHiX | gfGrowHiY;
  eventMask |= evBroadcast;
}

TPalette &TFrame::getPalette() const {
  static TPalette p("\x01\x01\x02\x02\x03", 5);
  return p;
}

void TFrame::draw() {
  // w is null when the owner is not a TWindow; then only the plain border is drawn.
  auto *w = dynamic_cast<TWindow *>(owner);
  bool active = (state & sfActive) && !(state & sfDragging);
  // Frame palette indices: 1 and 2 are the inactive frame and title, 3 and 4 the active ones, 5
  // the icons.
  ushort cFrame = getColor(active ? 3 : 1);
  ushort cTitle = getColor(active ? 4 : 2);
  ushort cIcon = getColor(5);
  // double lines when active, single otherwise
  const char *f = active ? "\xC9\xCD\xBB\xBA\xC8\xBC" : "\xDA\xC4\xBF\xB3\xC0\xD9";
  TDrawBuffer b;
  // Capped at maxViewWidth; columns past it are not drawn.
  int width = std::min(size.x, maxViewWidth);
  // top line
  b.moveChar(0, f[1], cFrame, width);
  b.putChar(0, f[0]);
  b.putChar(width - 1, f[2]);
  if (w) {
    // Only a single digit 0..9 is shown, and only when width exceeds 12. With a zoom icon it sits
    // 7 from the right to clear that icon, otherwise 3.
    if (w->number != wnNoNumber && w->number < 10 && width > 12) {
      int x = width - ((w->flags & wfZoom) ? 7 : 3);
      b.moveChar(x, static_cast<char>('0' + w->number), cFrame, 1);
    }
    // The title is cut to width-10 and centred with a blank on each side. Example: width 30 and a
    // 5-char title give x = 12, with blanks at 11 and 17.
    const char *title = w->getTitle(static_cast<short>(width - 10));
    if (title && *title && width > 10) {
      std::string t(title);
      int maxLen = width - 10;
      if (static_cast<int>(t.size()) > maxLen) t.resize(std::max(0, maxLen));
      int x = (width - static_cast<int>(t.size())) / 2;
      b.moveChar(x - 1, ' ', cTitle, 1);
      b.moveStr(x, t.c_str(), cTitle);
      b.moveChar(x + static_cast<int>(t.size()), ' ', cTitle, 1);
    }
    if (active) {
      // The attribute pair packs the frame colour in the low byte and the icon colour in the high
      // byte.
      if ((w->flags & wfClose) && width > 6) b.moveCStr(2, "[~\xFE~]", static_cast<TAttrPair>(cFrame | (cIcon << 8)));
      if ((w->flags & wfZoom) && width > 10) {
        TPoint min, max;
        w->sizeLimits(min, max);
        // Uses the same test as zoom(): at maximum size one icon shows, otherwise the other.
        const char *icon = (w->size == max) ? "[~\x12~]" : "[~\x18~]";
        b.moveCStr(width - 5, icon, static_cast<TAttrPair>(cFrame | (cIcon << 8)));
      }
    }
  }
  writeLine(0, 0, width, 1, b);
  // sides; the inside in the window's plain colour
  b.moveChar(0, ' ', getColor(1), width);
  b.moveChar(0, 0, cFrame, 1);
  b.moveChar(width - 1, 0, cFrame, 1);
  b.putChar(0, f[3]);
  b.putChar(width - 1, f[3]);
  if (size.y > 2) writeLine(0, 1, width, size.y - 2, b);
  // bottom
  if (size.y > 1) {
    b.moveChar(0, f[1], cFrame, width);
    b.putChar(0, f[4]);
    b.putChar(width - 1, f[5]);
    // The two-cell resize corner matches handleEvent's hit area on the bottom row.
    if (active && w && (w->flags & wfGrow) && width > 2) {
      b.moveChar(width - 2, '\xC4', cIcon, 1);
      b.moveChar(width - 1, '\xD9', cIcon, 1);
    }
    writeLine(0, size.y - 1, width, 1, b);
  }
}

void TFrame::setState(ushort aState, bool enable) {
  TView::setState(aState, enable);
  // Redraws so that activation and drag start or end change the frame's look at once.
  if (aState & (sfActive | sfDragging)) drawView();
}

void TFrame::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  auto *w = dynamic_cast<TWindow *>(owner);
  if (!w || event.what != evMouseDown) return;
  TPoint mouse = makeLocal(event.mouse.where);
  bool active = state & sfActive;
  if (mouse.y == 0) {
    // The close icon occupies columns 2..4. The loop waits for release, and cmClose is posted only
    // if the button comes up over the icon. infoPtr is set to the owner so TWindow::handleEvent
    // accepts it.
    if (active && (w->flags & wfClose) && mouse.x >= 2 && mouse.x <= 4) {
      while (mouseEvent(event, evMouseMove)) {
      }
      TPoint up = makeLocal(event.mouse.where);
      if (event.what == evMouseUp && up.y == 0 && up.x >= 2 && up.x <= 4) {
        event.what = evCommand;
        event.message.command = cmClose;
        event.message.infoPtr = owner;
        putEvent(event);
      }
      clearEvent(event);
    } else if (active && (w->flags & wfZoom) &&
               ((mouse.x >= size.x - 5 && mouse.x <= size.x - 3) || event.mouse.doubleClick)) {
      event.what = evCommand;
      event.message.command = cmZoom;
      event.message.infoPtr = owner;
      putEvent(event);
      clearEvent(event);
    } else if (w->flags & wfMove) {
      // The drag is limited to the owner's extent; with no owner, to an empty rectangle.
      TRect limits = w->owner ? w->owner->getExtent() : TRect(0, 0, 0, 0);
      TPoint min, max;
      w->sizeLimits(min, max);
      w->dragView(event, static_cast<uchar>(w->dragMode | dmDragMove), limits, min, max);
      clearEvent(event);
    }
  } else if (active && (w->flags & wfGrow) && mouse.x >= size.x - 2 && mouse.y >= size.y - 1) {
    TRect limits = w->owner ? w->owner->getExtent() : TRect(0, 0, 0, 0);
    TPoint min, max;
    w->sizeLimits(min, max);
    w->dragView(event, static_cast<uchar>(w->dragMode | dmDragGrow), limits, min, max);
    clearEvent(event);
  }
}

// ---- TWindow

TPoint TWindow::minWinSize = {16, 6};

TWindow::TWindow(const TRect &bounds, const char *aTitle, short aNumber)
    : TGroup(bounds), zoomRect(getBounds()), number(aNumber), title(newStr(aTitle)) {
  state |= sfShadow;
  options |= ofSelectable | ofTopSelect;
  growMode = gfGrowAll | gfGrowRel;
  // createFrame lives in a virtual base, so the most derived class sets it (TDialog does). A null
  // result leaves the window without a frame.
  TFrame *(*make)(TRect) = createFrame ? createFrame : &TWindow::initFrame;
  frame = make(getExtent());
  if (frame) insert(frame);
}

TWindow::~TWindow() { delete[] title; }

TFrame *TWindow::initFrame(TRect r) { return new TFrame(r); }

void TWindow::shutDown() {
  // Clears the frame pointer before the group tears down its views.
  frame = nullptr;
  TGroup::shutDown();
}

void TWindow::close() {
  // If valid(cmClose) refuses, the window stays intact.
  if (valid(cmClose)) {
    frame = nullptr;
    TObject::destroy(this);
  }
}

// maxSize is ignored; TFrame::draw cuts the title itself.
const char *TWindow::getTitle(short) { return title; }

TPalette &TWindow::getPalette() const {
  static TPalette blue("\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 8);
  static TPalette cyan("\x10\x11\x12\x13\x14\x15\x16\x17", 8);
  static TPalette gray("\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F", 8);
  // Any palette value other than cyan or gray falls back to blue.
  switch (palette) {
    case wpCyanWindow: return cyan;
    case wpGrayWindow: return gray;
    default: return blue;
  }
}

void TWindow::handleEvent(TEvent &event) {
  // The group handles the event first, so focused subviews see it before the window does.
  TGroup::handleEvent(event);
  if (event.what == evCommand) {
    switch (event.message.command) {
      case cmResize:
        if (flags & (wfMove | wfGrow)) {
          // cmResize is a command, not a mouse press, so dragView takes its keyboard path.
          TRect limits = owner ? owner->getExtent() : getBounds();
          TPoint min, max;
          sizeLimits(min, max);
          dragView(event, static_cast<uchar>(dragMode | (flags & (wfMove | wfGrow))), limits, min, max);
          clearEvent(event);
        }
        break;
      case cmClose:
        // Accepted when the command names no window or this one. A modal window is not destroyed;
        // the event is handed to repost as cmCancel instead.
        if ((flags & wfClose) && (!event.message.infoPtr || event.message.infoPtr == this)) {
          clearEvent(event);
          if (!(state & sfModal)) {
            close();
          } else {
            repost(this, event, evCommand, cmCancel);
          }
        }
        break;
      case cmZoom:
        if ((flags & wfZoom) && (!event.message.infoPtr || event.message.infoPtr == this)) {
          zoom();
          clearEvent(event);
        }
        break;
      default:
        break;
    }
  } else if (event.what == evKeyDown) {
    switch (event.keyDown.keyCode) {
      case kbTab:
        // Reached only if no subview cleared Tab or Shift+Tab.
        focusNext(false);
        clearEvent(event);
        break;
      case kbShiftTab:
        focusNext(true);
        clearEvent(event);
        break;
      default:
        break;
    }
  } else if (event.what == evBroadcast && event.message.command == cmSelectWindowNum &&
             event.message.infoInt == number && (options & ofSelectable)) {
    select();
    clearEvent(event);
  }
}

void TWindow::setState(ushort aState, bool enable) {
  TGroup::setState(aState, enable);
  // While selected, the window's commands are enabled in the global set: cmNext and cmPrev always,
  // the others per flags. Deselecting disables the same set.
  if (aState & sfSelected) {
    setState(sfActive, enable);
    TCommandSet windowCommands;
    windowCommands += cmNext;
    windowCommands += cmPrev;
    if (flags & (wfGrow | wfMove)) windowCommands += cmResize;
    if (flags & wfClose) windowCommands += cmClose;
    if (flags & wfZoom) windowCommands += cmZoom;
    if (enable)
      enableCommands(windowCommands);
    else
      disableCommands(windowCommands);
  }
}

void TWindow::sizeLimits(TPoint &min, TPoint &max) {
  TView::sizeLimits(min, max);
  // The minimum comes from minWinSize (16x6 unless changed); the maximum comes from TView.
  min = minWinSize;
}

namespace {
// Where a window of size s starts in room cells after a resize.
int placeAfterResize(int a, int s, int room, bool centre) {
  // Centred windows go to (room-s)/2, but not below 0. An overhanging one moves back, but never
  // left of 0 unless it already started there. Examples: a=70, s=20, room=80 gives 60; room=15
  // gives 0; a=-3 gives -3.
  if (centre) return std::max(0, (room - s) / 2);
  if (a + s > room) return std::max(room - s, std::min(a, 0));
  return a;
}
}  // namespace

void TWindow::calcBounds(TRect &bounds, TPoint delta) {
  // The owner's size before the change is its new size minus delta. A window at 0,0 that covered
  // it refills the new size, but not below the minimum.
  const TPoint oldRoom = owner->size - delta;
  const bool filled = origin.x == 0 && origin.y == 0 && size == oldRoom;
  TGroup::calcBounds(bounds, delta);
  TPoint min, max;
  sizeLimits(min, max);
  if (filled) {
    bounds = TRect(0, 0, std::max(owner->size.x, min.x), std::max(owner->size.y, min.y));
    return;
  }
  // A window that does not grow keeps its size (the minimum window size is
  // for the user's resizing, not for a box the program sized).
  const TPoint s = growMode == 0 ? size : bounds.b - bounds.a;
  bounds.a.x = placeAfterResize(bounds.a.x, s.x, owner->size.x, options & ofCenterX);
  bounds.a.y = placeAfterResize(bounds.a.y, s.y, owner->size.y, options & ofCenterY);
  bounds.b = bounds.a + s;
}

TScrollBar *TWindow::standardScrollBar(ushort aOptions) {
  TRect r = getExtent();
  // Vertical bars use the last column between the frame corners; horizontal bars use the bottom
  // row from column 2 to width-2. For a 40x10 extent: (39,1,40,9) or (2,9,38,10).
  if (aOptions & sbVertical)
    r = TRect(r.b.x - 1, r.a.y + 1, r.b.x, r.b.y - 1);
  else
    r = TRect(r.a.x + 2, r.b.y - 1, r.b.x - 2, r.b.y);
  auto *s = new TScrollBar(r);
  insert(s);
  // ofPostProcess lets the bar see keys in the post-process phase while another view has focus.
  if (aOptions & sbHandleKeyboard) s->options |= ofPostProcess;
  return s;
}

void TWindow::zoom() {
  TPoint min, max;
  sizeLimits(min, max);
  // Toggles. Not at maximum: remember the bounds, then fill from 0,0 at max size. At maximum:
  // return to zoomRect.
  if (size != max) {
    zoomRect = getBounds();
    TRect r(0, 0, max.x, max.y);
    locate(r);
  } else {
    locate(zoomRect);
  }
}

// ---- TDialog

TDialog::TDialog(const TRect &bounds, const char *aTitle)
    : TWindowInit(&TDialog::initFrame), TWindow(bounds, aTitle, wnNoNumber) {
  // Dialogs keep their size when the owner resizes (the growMode 0 case in calcBounds) and can
  // only move and close.
  growMode = 0;
  flags = wfMove | wfClose;
  palette = wpGrayWindow;
}

TPalette &TDialog::getPalette() const {
  static TPalette p(
      "\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29\x2A\x2B\x2C\x2D\x2E\x2F"
      "\x30\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3A\x3B\x3C\x3D\x3E\x3F",
      32);
  return p;
}

void TDialog::handleEvent(TEvent &event) {
  TWindow::handleEvent(event);
  switch (event.what) {
    case evKeyDown:
      // Esc becomes a cmCancel command. Enter becomes a cmDefault broadcast for the default
      // button.
      if (event.keyDown.keyCode == kbEsc)
        repost(this, event, evCommand, cmCancel);
      else if (event.keyDown.keyCode == kbEnter)
        repost(this, event, evBroadcast, cmDefault);
      break;
    case evCommand:
      switch (event.message.command) {
        case cmOK:
        case cmCancel:
        case cmYes:
        case cmNo:
          // Only a modal dialog ends on these commands; endModal receives the command.
          if (state & sfModal) {
            endModal(event.message.command);
            clearEvent(event);
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

bool TDialog::valid(ushort command) {
  // cmCancel is always valid, so a dialog can be dismissed even when its group would refuse other
  // commands.
  if (command == cmCancel) return true;
  return TGroup::valid(command);
}
