// List viewers and list boxes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include "tv/detail.h"
#include "tv/group.h"
#include "tv/scroll.h"

using namespace tv::detail;

TListViewer::TListViewer(const TRect &bounds, ushort aNumCols, TScrollBar *aHScrollBar,
                         TScrollBar *aVScrollBar)
    : TView(bounds), hScrollBar(aHScrollBar), vScrollBar(aVScrollBar), numCols(std::max<int>(aNumCols, 1)) {
  options |= ofFirstClick | ofSelectable;
  eventMask |= evBroadcast;
  if (vScrollBar) {
    // With one column, a page is size.y - 1 rows, so one row stays in view. With several columns,
    // a page is the whole grid and an arrow step is one column of size.y items.
    int pgStep = numCols == 1 ? size.y - 1 : size.y * numCols;
    int arStep = numCols == 1 ? 1 : size.y;
    vScrollBar->setStep(pgStep, arStep);
  }
  if (hScrollBar) hScrollBar->setStep(size.x / numCols, 1);
}

void TListViewer::shutDown() {
  hScrollBar = vScrollBar = nullptr;
  TView::shutDown();
}

TPalette &TListViewer::getPalette() const {
  static TPalette p("\x1A\x1A\x1B\x1C\x1D", 5);
  return p;
}

void TListViewer::changeBounds(const TRect &bounds) {
  TView::changeBounds(bounds);
  if (hScrollBar) hScrollBar->setStep(size.x / numCols, hScrollBar->arStep);
  // After a resize the vertical page step becomes size.y, whatever the column count.
  if (vScrollBar) vScrollBar->setStep(size.y, vScrollBar->arStep);
}

void TListViewer::draw() {
  bool active = (state & (sfSelected | sfActive)) == (sfSelected | sfActive);
  ushort normalColor = getColor(active ? 1 : 2);
  ushort focusedColor = getColor(3), selectedColor = getColor(4), divider = getColor(5);
  int indent = hScrollBar ? hScrollBar->value : 0;
  // Each column is size.x / numCols wide plus one cell for its divider. Text skips indent
  // characters of horizontal scroll and is clipped to colWidth - 2.
  int colWidth = size.x / numCols + 1;
  TDrawBuffer b;
  for (int i = 0; i < size.y; ++i) {
    for (int j = 0; j < numCols; ++j) {
      // Items run down each column first. With size.y 10 and topItem 0, row 3 of column 1 shows
      // item 13.
      int item = j * size.y + i + topItem;
      int curCol = j * colWidth;
      ushort color;
      // Only the focused item of an active list gets the cursor, and never when the list is empty.
      if (active && focused == item && range > 0) {
        color = focusedColor;
        setCursor(curCol + 1, i);
      } else if (item < range && isSelected(item)) {
        color = selectedColor;
      } else {
        color = normalColor;
      }
      b.moveChar(curCol, ' ', static_cast<uchar>(color), colWidth);
      if (item < range) {
        char text[256];
        getText(text, item, 255);
        int len = static_cast<int>(std::strlen(text));
        if (indent < len) {
          std::string t(text + indent);
          if (static_cast<int>(t.size()) > colWidth - 2) t.resize(std::max(colWidth - 2, 0));
          b.moveStr(curCol + 1, t.c_str(), static_cast<uchar>(color));
        }
        if (showMarkers && focused == item && active) {
          b.putChar(curCol, '\x10');
          b.putChar(curCol + colWidth - 2, '\x11');
        }
      } else if (i == 0 && j == 0) {
        // Shown in the top-left cell when the list has no items.
        b.moveStr(curCol + 1, "<empty>", static_cast<uchar>(getColor(1)));
      }
      b.moveChar(curCol + colWidth - 1, '\xB3', static_cast<uchar>(divider), 1);
    }
    writeLine(0, i, size.x, 1, b);
  }
}

void TListViewer::focusItem(int item) {
  focused = item;
  if (vScrollBar) vScrollBar->setValue(item);
  // Scrolls only when the item is off screen. One column puts it on the top or bottom row; several
  // columns keep topItem on a column boundary. Example: size.y 10, two columns, item 25 gives
  // topItem 25 - 5 - 10 = 10, showing 10..29.
  if (size.y > 0) {
    if (item < topItem) {
      topItem = numCols == 1 ? item : item - item % size.y;
    } else if (item >= topItem + size.y * numCols) {
      topItem = numCols == 1 ? item - size.y + 1 : item - item % size.y - size.y * (numCols - 1);
    }
  }
  // Items near the start can make the formulas above negative.
  topItem = std::max(topItem, 0);
}

void TListViewer::focusItemNum(int item) {
  // An empty list has nothing to focus, and clamping to range - 1 would be inverted.
  if (range <= 0) return;
  item = std::clamp(item, 0, range - 1);
  focusItem(item);
}

void TListViewer::getText(char *dest, int, int) { dest[0] = 0; }

bool TListViewer::isSelected(int item) { return item == focused; }

void TListViewer::selectItem(int item) { message(owner, evBroadcast, cmListItemSelected, this), (void)item; }

void TListViewer::setRange(int aRange) {
  range = std::max(aRange, 0);
  // Keeps focused inside the new range, or at 0 when the list is empty.
  if (focused >= range) focused = std::max(range - 1, 0);
  if (vScrollBar) vScrollBar->setParams(focused, 0, std::max(range - 1, 0), vScrollBar->pgStep, vScrollBar->arStep);
  else drawView();
}

void TListViewer::setState(ushort aState, bool enable) {
  TView::setState(aState, enable);
  // Scroll bars are shown only while the list is both active and visible.
  if (aState & (sfSelected | sfActive | sfVisible)) {
    if (hScrollBar) {
      if (getState(sfActive) && getState(sfVisible)) hScrollBar->show(); else hScrollBar->hide();
    }
    if (vScrollBar) {
      if (getState(sfActive) && getState(sfVisible)) vScrollBar->show(); else vScrollBar->hide();
    }
    drawView();
  }
}

void TListViewer::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  if (event.what == evMouseDown) {
    int colWidth = size.x / numCols + 1;
    int oldItem = focused;
    TPoint mouse = makeLocal(event.mouse.where);
    // Finds the item under the pointer using the same column-major layout as draw.
    int newItem = mouse.y + size.y * (mouse.x / colWidth) + topItem;
    bool dbl = event.mouse.doubleClick;
    do {
      mouse = makeLocal(event.mouse.where);
      if (mouseInView(event.mouse.where)) {
        newItem = mouse.y + size.y * (mouse.x / colWidth) + topItem;
      } else if (numCols == 1) {
        if (mouse.y < 0) newItem = focused - 1;
        else if (mouse.y >= size.y) newItem = focused + 1;
      }
      if (range > 0 && newItem != oldItem) {
        focusItemNum(newItem);
        drawView();
      }
      oldItem = newItem;
    } while (mouseEvent(event, evMouseMove | evMouseAuto));
    if (range > 0) focusItemNum(newItem);
    drawView();
    // A double click selects the item focused when the button was released.
    if (dbl && range > focused) selectItem(focused);
    clearEvent(event);
  } else if (event.what == evKeyDown) {
    if (event.keyDown.charScan.charCode == ' ' && focused < range) {
      selectItem(focused);
      clearEvent(event);
      return;
    }
    int newItem;
    // ctrlToArrow lets Ctrl letters act as cursor keys.
    switch (ctrlToArrow(event.keyDown.keyCode)) {
      case kbUp: newItem = focused - 1; break;
      case kbDown: newItem = focused + 1; break;
      // Left and Right move by a whole column only when there are several columns. Otherwise the
      // key is left for other views.
      case kbRight: if (numCols > 1) newItem = focused + size.y; else return; break;
      case kbLeft: if (numCols > 1) newItem = focused - size.y; else return; break;
      case kbPgDn: newItem = focused + size.y * numCols; break;
      case kbPgUp: newItem = focused - size.y * numCols; break;
      // Home and End go to the first and last visible slots. focusItemNum clamps End when the page
      // is not full.
      case kbHome: newItem = topItem; break;
      case kbEnd: newItem = topItem + size.y * numCols - 1; break;
      case kbCtrlPgDn: newItem = range - 1; break;
      case kbCtrlPgUp: newItem = 0; break;
      default: return;
    }
    focusItemNum(newItem);
    drawView();
    clearEvent(event);
  } else if (event.what == evBroadcast) {
    if (!(options & ofSelectable)) return;
    if (event.message.command == cmScrollBarClicked &&
        (event.message.infoPtr == hScrollBar || event.message.infoPtr == vScrollBar) && event.message.infoPtr) {
      focus();
    } else if (event.message.command == cmScrollBarChanged && event.message.infoPtr) {
      if (vScrollBar == event.message.infoPtr) {
        // Dragging the vertical bar moves the focus to the bar's value.
        if (vScrollBar->value != focused) focusItemNum(vScrollBar->value);
        drawView();
      } else if (hScrollBar == event.message.infoPtr) {
        drawView();
      }
    }
  }
}

// ---- TListBox

TListBox::TListBox(const TRect &bounds, ushort aNumCols, TScrollBar *aScrollBar)
    : TListViewer(bounds, aNumCols, nullptr, aScrollBar) {
  setRange(0);
}

void TListBox::getText(char *dest, int item, int maxLen) {
  if (item >= 0 && item < static_cast<int>(items.size())) {
    // strncpy leaves the text unterminated when it fills maxLen, hence the explicit zero. dest
    // must hold maxLen + 1 characters.
    std::strncpy(dest, items[item].c_str(), static_cast<size_t>(maxLen));
    dest[maxLen] = 0;
  } else {
    dest[0] = 0;
  }
}

void TListBox::newList(std::vector<std::string> aList) {
  items = std::move(aList);
  // Reset before setRange, so the clamp and the scroll bar start from the first item.
  focused = 0;
  topItem = 0;
  setRange(static_cast<int>(items.size()));
  if (range > 0) focusItem(0);
  drawView();
}

// ---- TSortedListBox

TSortedListBox::TSortedListBox(const TRect &bounds, ushort aNumCols, TScrollBar *aScrollBar)
    : TListBox(bounds, aNumCols, aScrollBar) {}

void TSortedListBox::newList(std::vector<std::string> aList) {
  // Case-insensitive order. The stable sort keeps names that differ only in case in their given
  // order.
  std::stable_sort(aList.begin(), aList.end(), [](const std::string &a, const std::string &b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  searchText.clear();
  TListBox::newList(std::move(aList));
}

void TSortedListBox::handleEvent(TEvent &event) {
  int oldFocused = focused;
  TListBox::handleEvent(event);
  // Any move made by the base class, such as arrows or clicks, starts a new search.
  if (focused != oldFocused) searchText.clear();
  // Keys the base class already cleared arrive as evNothing and stop here.
  if (event.what != evKeyDown || !(state & sfFocused)) return;
  uchar ch = event.keyDown.charScan.charCode;
  if (event.keyDown.keyCode == kbBack) {
    if (!searchText.empty()) searchText.pop_back();
  } else if (ch > ' ' && ch != 0x7F && !(event.keyDown.controlKeyState & (kbCtrlShift | kbAltShift))) {
    searchText += static_cast<char>(ch);
  } else {
    return;
  }
  // first item starting with the typed text
  for (int i = 0; i < range; ++i) {
    char text[256];
    getText(text, i, 255);
    // Case-insensitive prefix match. If nothing matches, the focus stays put but the typed
    // character remains in searchText.
    if (strncasecmp(text, searchText.c_str(), searchText.size()) == 0) {
      focusItemNum(i);
      drawView();
      break;
    }
  }
  // The key is consumed even when no item matched.
  clearEvent(event);
}
