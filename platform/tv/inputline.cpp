// One-line text input with selection and horizontal scrolling.
#include <algorithm>
#include <cstring>
#include "tv/controls.h"
#include "tv/detail.h"
#include "tv/group.h"

using namespace tv::detail;

// Edits a zero-terminated string in a buffer of maxLen bytes, holding at most maxLen - 1
// characters. curPos is the cursor, selStart..selEnd the selection and firstPos the first
// character shown; column 0 and the last column are kept for scroll arrows, so the text starts at
// column 1. handleEvent changes these, then moves firstPos to keep the cursor visible before
// drawing.
TInputLine::TInputLine(const TRect &bounds, uint aMaxLen)
    : TView(bounds), data(new char[std::max(aMaxLen, 1u)]), maxLen(std::max(aMaxLen, 1u)) {
  data[0] = 0;
  state |= sfCursorVis;
  options |= ofSelectable | ofFirstClick;
}

TInputLine::~TInputLine() { delete[] data; }

// The record block is the whole buffer, capped at 0xFFFF bytes; getData copies all of it, bytes
// after the terminator included.
ushort TInputLine::dataSize() { return static_cast<ushort>(std::min<uint>(maxLen, 0xFFFF)); }

void TInputLine::getData(void *rec) {
  if (!rec) return;
  std::memcpy(rec, data, dataSize());
}

void TInputLine::setData(void *rec) {
  if (!rec) return;
  // a string: copy up to its end, never more than maxLen-1 characters
  const char *src = static_cast<const char *>(rec);
  size_t n = strnlen(src, maxLen - 1);
  std::memcpy(data, src, n);
  data[n] = 0;
  selectAll(true);
}

TPalette &TInputLine::getPalette() const {
  static TPalette p("\x13\x13\x14\x15", 4);
  return p;
}

bool TInputLine::valid(ushort) { return true; }

bool TInputLine::canScroll(int delta) {
  int len = static_cast<int>(std::strlen(data));
  if (delta < 0) return firstPos > 0;
  // Right scrolling is possible while the text from firstPos plus the two arrow columns exceeds
  // the width: with width 10 and 12 characters, firstPos 0 gives 14 > 10, while firstPos 4 gives
  // 10 and stops.
  if (delta > 0) return len - firstPos + 2 > size.x;
  return false;
}

void TInputLine::draw() {
  ushort color = getColor((state & sfFocused) ? 2 : 1);
  TDrawBuffer b;
  b.moveChar(0, ' ', static_cast<uchar>(color), size.x);
  int len = static_cast<int>(std::strlen(data));
  int visible = std::max(size.x - 2, 0);
  if (firstPos < len) {
    int n = std::min(len - firstPos, visible);
    b.moveBuf(1, data + firstPos, static_cast<uchar>(color), n);
  }
  if (canScroll(1)) b.moveChar(size.x - 1, '\x10', static_cast<uchar>(getColor(4)), 1);
  if (state & sfFocused) {
    if (canScroll(-1)) b.moveChar(0, '\x11', static_cast<uchar>(getColor(4)), 1);
    int l = std::max(selStart - firstPos, 0);
    int r = std::min(selEnd - firstPos, visible);
    for (int i = l; i < r; ++i) b.putAttribute(i + 1, getColor(3));
  }
  writeLine(0, 0, size.x, 1, b);
  setCursor(curPos - firstPos + 1, 0);
}

void TInputLine::selectAll(bool enable) {
  selStart = 0;
  selEnd = enable ? static_cast<int>(std::strlen(data)) : 0;
  curPos = selEnd;
  // Puts firstPos where the cursor at the end stays in view: width 10 and 20 characters give
  // curPos 20 and firstPos 12.
  firstPos = std::max(0, curPos - size.x + 2);
  drawView();
}

void TInputLine::setState(ushort aState, bool enable) {
  TView::setState(aState, enable);
  // Gaining focus selects the whole text; losing it clears the selection and returns to the start.
  if (aState == sfFocused) selectAll(enable);
}

void TInputLine::deleteSelect() {
  if (selStart < selEnd) {
    int len = static_cast<int>(std::strlen(data));
    // Moves the tail, terminator included, over the selection; callers reset selStart and selEnd
    // themselves.
    std::memmove(data + selStart, data + selEnd, static_cast<size_t>(len - selEnd + 1));
    curPos = selStart;
  }
}

int TInputLine::mouseDelta(TEvent &event) {
  TPoint mouse = makeLocal(event.mouse.where);
  if (mouse.x <= 0) return -1;
  if (mouse.x >= size.x - 1) return 1;
  return 0;
}

int TInputLine::mousePos(TEvent &event) {
  TPoint mouse = makeLocal(event.mouse.where);
  mouse.x = std::max(mouse.x, 1);
  int pos = mouse.x + firstPos - 1;
  pos = std::max(pos, 0);
  return std::min(pos, static_cast<int>(std::strlen(data)));
}

void TInputLine::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  if (!(state & sfSelected)) return;
  int len = static_cast<int>(std::strlen(data));
  if (event.what == evMouseDown) {
    int delta = mouseDelta(event);
    if (canScroll(delta)) {
      do {
        if (canScroll(delta)) {
          firstPos += delta;
          drawView();
        }
      } while (mouseEvent(event, evMouseAuto));
    } else if (event.mouse.doubleClick) {
      selectAll(true);
    } else {
      // Drags a selection from the pressed position; auto-repeat events at either border also
      // scroll the text.
      int anchor = mousePos(event);
      do {
        if (event.what == evMouseAuto) {
          delta = mouseDelta(event);
          if (canScroll(delta)) firstPos += delta;
        }
        curPos = mousePos(event);
        selStart = std::min(anchor, curPos);
        selEnd = std::max(anchor, curPos);
        drawView();
      } while (mouseEvent(event, evMouseMove | evMouseAuto));
    }
    clearEvent(event);
    return;
  }
  if (event.what != evKeyDown) return;
  ushort key = ctrlToArrow(event.keyDown.keyCode);
  bool extend = (event.keyDown.controlKeyState & kbShift) &&
                (key == kbLeft || key == kbRight || key == kbHome || key == kbEnd);
  // anchor is the selection end away from the cursor: with selection 2..5 and curPos 5 it is 2, so
  // Shift+Left gives curPos 4 and selection 2..4. Any other key drops the selection after the
  // switch.
  int anchor = (selStart == curPos) ? selEnd : selStart;
  if (!extend) anchor = -1;
  bool handled = true;
  switch (key) {
    case kbLeft:
      if (curPos > 0) --curPos;
      break;
    case kbRight:
      if (curPos < len) ++curPos;
      break;
    case kbHome:
      curPos = 0;
      break;
    case kbEnd:
      curPos = len;
      break;
    case kbBack:
      if (selStart < selEnd) {
        deleteSelect();
      } else if (curPos > 0) {
        std::memmove(data + curPos - 1, data + curPos, static_cast<size_t>(len - curPos + 1));
        --curPos;
        if (firstPos > 0) --firstPos;
      }
      break;
    case kbDel:
      // With no selection, Del builds a one-character selection at the cursor and deletes that.
      if (selStart == selEnd && curPos < len) {
        selStart = curPos;
        selEnd = curPos + 1;
      }
      deleteSelect();
      break;
    case kbIns:
      setState(sfCursorIns, !(state & sfCursorIns));
      break;
    case kbCtrlY:
      data[0] = 0;
      curPos = firstPos = 0;
      break;
    default: {
      uchar ch = event.keyDown.charScan.charCode;
      bool printable = ch >= ' ' && ch != 0x7F && !(event.keyDown.controlKeyState & kbCtrlShift) &&
                       event.keyDown.keyCode != kbEnter && event.keyDown.keyCode != kbTab &&
                       event.keyDown.keyCode != kbEsc;
      if (!printable) {
        handled = false;
        break;
      }
      // Typed text first replaces the selection. In insert mode a full line (maxLen - 1
      // characters) refuses the character; with sfCursorIns set, existing characters are
      // overwritten and the end is extended only while there is room.
      deleteSelect();
      len = static_cast<int>(std::strlen(data));
      if (state & sfCursorIns) {   // overwrite
        if (curPos < len) {
          data[curPos++] = static_cast<char>(ch);
        } else if (len < static_cast<int>(maxLen) - 1) {
          data[curPos++] = static_cast<char>(ch);
          data[curPos] = 0;
        }
      } else if (len < static_cast<int>(maxLen) - 1) {
        std::memmove(data + curPos + 1, data + curPos, static_cast<size_t>(len - curPos + 1));
        data[curPos++] = static_cast<char>(ch);
      }
      break;
    }
  }
  // Non-printable keys such as Enter, Tab or Esc stay uncleared for the owner's later phases.
  if (!handled) return;
  if (anchor >= 0) {
    selStart = std::min(anchor, curPos);
    selEnd = std::max(anchor, curPos);
  } else {
    selStart = selEnd = 0;
  }
  if (firstPos > curPos) firstPos = curPos;
  // Keeps curPos between firstPos and firstPos + width - 2: width 10 and curPos 15 from firstPos 0
  // give firstPos 7, the cursor at column 9.
  int i = curPos - size.x + 2;
  if (firstPos < i) firstPos = i;
  firstPos = std::max(firstPos, 0);
  drawView();
  clearEvent(event);
}
