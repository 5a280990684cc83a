// Push buttons.
#include <algorithm>
#include <cctype>
#include <cstring>
#include "tv/controls.h"
#include "tv/detail.h"
#include "tv/group.h"

using namespace tv::detail;

TButton::TButton(const TRect &bounds, const char *aTitle, ushort aCommand, ushort aFlags)
    : TView(bounds), title(newStr(aTitle)), command(aCommand), flags(static_cast<uchar>(aFlags)),
      amDefault(aFlags & bfDefault) {
  // Pre- and post-process options let the button see hot keys while another view is focused; a
  // button whose command is disabled starts out disabled.
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  eventMask |= evBroadcast;
  if (!commandEnabled(aCommand)) state |= sfDisabled;
}

TButton::~TButton() { delete[] title; }

TPalette &TButton::getPalette() const {
  static TPalette p("\x0A\x0B\x0C\x0D\x0E\x0E\x0E\x0F", 8);
  return p;
}

void TButton::draw() { drawState(false); }

void TButton::drawState(bool down) {
  // getColor packs two palette entries, for normal and ~highlighted~ text: disabled 4/4, normal
  // 1/5, default 2/6, and selected-and-active 3/7.
  ushort cButton, cShadow = getColor(8);
  if (state & sfDisabled)
    cButton = getColor(0x0404);
  else {
    cButton = getColor(0x0501);
    if (state & sfActive) {
      if (state & sfSelected)
        cButton = getColor(0x0703);
      else if (amDefault)
        cButton = getColor(0x0602);
    }
  }
  // Face x = 0..s-1 with its shadow in column s and below it; pressed, the
  // face moves one cell right and the shadow disappears.
  int s = std::max(size.x - 1, 1);
  int titleRow = (size.y - 1) / 2;
  TDrawBuffer b;
  for (int y = 0; y < size.y - 1; ++y) {
    b.moveChar(0, ' ', static_cast<uchar>(cShadow), size.x);
    int faceX = down ? 1 : 0;
    b.moveChar(faceX, ' ', static_cast<uchar>(cButton), s);
    // The shadow column uses one character on the first row and another on the rows below; when
    // pressed, no shadow is drawn.
    if (!down) b.moveChar(s, y == 0 ? '\xDC' : '\xDB', static_cast<uchar>(cShadow), 1);
    if (y == titleRow && title) {
      int l = cstrlen(title);
      // cstrlen ignores the tildes. For example, s = 9 with the title "O~K~" (2 cells) centres the
      // title at x = 3.
      int x = (flags & bfLeftJust) ? 1 : std::max((s - l) / 2, 0);
      b.moveCStr(faceX + x, title, cButton);
    }
    writeLine(0, y, size.x, 1, b);
  }
  b.moveChar(0, ' ', static_cast<uchar>(cShadow), size.x);
  if (!down) b.moveChar(1, '\xDF', static_cast<uchar>(cShadow), s);
  writeLine(0, size.y - 1, size.x, 1, b);
}

void TButton::handleEvent(TEvent &event) {
  // Mouse presses count only inside the face, excluding column 0, the shadow column and the bottom
  // row. Presses outside are cleared before TView::handleEvent, so they do not select the button.
  TRect clickRect = getExtent();
  clickRect.a.x++;
  clickRect.b.x--;
  clickRect.b.y--;
  if (event.what == evMouseDown) {
    TPoint mouse = makeLocal(event.mouse.where);
    if (!clickRect.contains(mouse)) clearEvent(event);
  }
  TView::handleEvent(event);
  switch (event.what) {
    case evMouseDown:
      if (!(state & sfDisabled)) {
        bool down = false;
        // The face is redrawn only when the pointer crosses the face's edge. The button fires only
        // if the release happens inside the face.
        do {
          TPoint mouse = makeLocal(event.mouse.where);
          if (down != clickRect.contains(mouse)) {
            down = !down;
            drawState(down);
          }
        } while (mouseEvent(event, evMouseMove));
        if (down) {
          press();
          drawState(false);
        }
      }
      clearEvent(event);
      break;
    case evKeyDown: {
      if (state & sfDisabled) break;
      char c = hotKey(title);
      ushort k = event.keyDown.keyCode;
      char typed = static_cast<char>(std::toupper(event.keyDown.charScan.charCode));
      // Alt+hotkey works in any phase. The bare letter works only in post-process, after the
      // focused view passed on it, and without Ctrl or Alt. Space works only when the button is
      // focused.
      bool altHit = c && k == getAltCode(c);
      bool plainHit = c && owner && owner->phase == phPostProcess && typed == c &&
                      !(event.keyDown.controlKeyState & (kbCtrlShift | kbAltShift));
      bool spaceHit = (state & sfFocused) && owner && owner->phase == phFocused &&
                      event.keyDown.charScan.charCode == ' ';
      if (altHit || plainHit || spaceHit) {
        press();
        clearEvent(event);
      }
      break;
    }
    case evBroadcast:
      switch (event.message.command) {
        case cmDefault:
          if (amDefault && !(state & sfDisabled)) {
            press();
            clearEvent(event);
          }
          break;
        case cmGrabDefault:
        case cmReleaseDefault:
          if (flags & bfDefault) {
            // While another button holds the default, the bfDefault button drops its default look;
            // it regains the look on cmReleaseDefault.
            amDefault = event.message.command == cmReleaseDefault;
            drawView();
          }
          break;
        case cmCommandSetChanged:
          // The button redraws only when its disabled state disagrees with the command's current
          // enablement.
          if (((state & sfDisabled) != 0) == commandEnabled(command)) {
            setState(sfDisabled, !commandEnabled(command));
            drawView();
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

// Only buttons without bfDefault take part. Through setState, a normal button that gains focus
// becomes the default and gives it back when it loses focus.
void TButton::makeDefault(bool enable) {
  if (!(flags & bfDefault)) {
    message(owner, evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
    amDefault = enable;
    drawView();
  }
}

void TButton::setState(ushort aState, bool enable) {
  TView::setState(aState, enable);
  if (aState & (sfSelected | sfActive)) drawView();
  if (aState & sfFocused) makeDefault(enable);
}

// cmRecordHistory goes to the owner before the command. bfBroadcast buttons reach the owner at
// once. Others queue a command through putEvent, whose single slot keeps only the last event.
void TButton::press() {
  message(owner, evBroadcast, cmRecordHistory, nullptr);
  if (flags & bfBroadcast) {
    message(owner, evBroadcast, command, this);
  } else {
    TEvent e;
    e.what = evCommand;
    e.message.command = command;
    e.message.infoPtr = this;
    putEvent(e);
  }
}
