// Labels: a text naming a control; its hot letter or a click focuses the control.
#include <cctype>
#include "tv/controls.h"
#include "tv/detail.h"
#include "tv/group.h"

using namespace tv::detail;

TLabel::TLabel(const TRect &bounds, const char *aText, TView *aLink)
    : TStaticText(bounds, aText), link(aLink) {
  // Pre- and post-processing let the label see keys meant for other views. Broadcasts bring focus
  // changes of the linked view.
  options |= ofPreProcess | ofPostProcess;
  eventMask |= evBroadcast;
}

void TLabel::shutDown() {
  // Dropping the link stops clicks and focus broadcasts from touching the linked view.
  link = nullptr;
  TStaticText::shutDown();
}

TPalette &TLabel::getPalette() const {
  static TPalette p("\x07\x08\x09\x09", 4);
  return p;
}

void TLabel::draw() {
  // light is true while the linked view has the focus.
  ushort color = light ? getColor(0x0402) : getColor(0x0301);
  TDrawBuffer b;
  b.moveChar(0, ' ', static_cast<uchar>(color), size.x);
  if (text) b.moveCStr(1, text, color);
  if (showMarkers) b.putChar(0, light ? '\x10' : ' ');
  writeLine(0, 0, size.x, 1, b);
}

static void focusLink(TView *link) {
  if (link && (link->options & ofSelectable) && !(link->state & sfDisabled)) link->focus();
}

void TLabel::handleEvent(TEvent &event) {
  TStaticText::handleEvent(event);
  if (event.what == evMouseDown) {
    focusLink(link);
    clearEvent(event);
  } else if (event.what == evKeyDown) {
    char c = hotKey(text);
    if (!c) return;
    char typed = static_cast<char>(std::toupper(event.keyDown.charScan.charCode));
    // Alt plus the hot letter works in any phase. The bare letter works only in post-processing,
    // after the focused view has passed on it, and only without Ctrl or Alt.
    if (event.keyDown.keyCode == getAltCode(c) ||
        (owner && owner->phase == phPostProcess && typed == c &&
         !(event.keyDown.controlKeyState & (kbCtrlShift | kbAltShift)))) {
      focusLink(link);
      clearEvent(event);
    }
  } else if (event.what == evBroadcast && link &&
             (event.message.command == cmReceivedFocus || event.message.command == cmReleasedFocus)) {
    // Redraws only when the highlight actually changes.
    bool nowLight = (link->state & sfFocused) != 0;
    if (nowLight != light) {
      light = nowLight;
      drawView();
    }
  }
}
