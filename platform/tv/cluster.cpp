// Clusters: radio buttons and check boxes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include "tv/controls.h"
#include "tv/detail.h"
#include "tv/group.h"

using namespace tv::detail;

// Takes ownership of the TSItem chain: each node's text is copied into strings and the node is
// deleted, so the chain must come from new and must not be used afterwards. Pre- and
// post-processing let the cluster see hot letters while another view is focused.
TCluster::TCluster(const TRect &bounds, TSItem *aStrings) : TView(bounds) {
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  while (aStrings) {
    strings.push_back(aStrings->value);
    TSItem *n = aStrings->next;
    delete aStrings;
    aStrings = n;
  }
  setCursor(2, 0);
  showCursor();
}

TCluster::~TCluster() = default;

ushort TCluster::dataSize() { return sizeof(ushort); }

void TCluster::getData(void *rec) {
  if (rec) std::memcpy(rec, &value, sizeof value);
}

void TCluster::setData(void *rec) {
  if (rec) std::memcpy(&value, rec, sizeof value);
  drawView();
}

// Each item has its own help context: helpCtx plus the index of the selected item, unless no
// context is set.
ushort TCluster::getHelpCtx() { return helpCtx == hcNoContext ? helpCtx : static_cast<ushort>(helpCtx + sel); }

TPalette &TCluster::getPalette() const {
  static TPalette p("\x10\x11\x12\x12\x1F", 5);
  return p;
}

int TCluster::row(int item) { return size.y > 0 ? item % size.y : 0; }

// Items fill columns top to bottom, size.y per column, and each column is as wide as its widest
// label without '~' plus 6 cells. With size.y 2 and labels of 5, 2 and 3 cells, column(2) sets col
// to 0 at i 0, then to 0 + 5 + 6 = 11 at i 2. Past the last string l keeps its last length, so
// item + size.y still gives where a following column would start.
int TCluster::column(int item) {
  if (size.y <= 0 || item < size.y) return 0;
  int width = 0, col = -6;
  int l = 0;
  for (int i = 0; i <= item; ++i) {
    if (i % size.y == 0) {
      col += width + 6;
      width = 0;
    }
    if (i < static_cast<int>(strings.size())) l = cstrlen(strings[i].c_str());
    width = std::max(width, l);
  }
  return col;
}

// Steps right one column while p.x reaches the start of the next column and that column has items,
// then adds the row. With the columns above, (12, 1) falls in the column at 11 and gives item 3,
// which does not exist, so -1.
int TCluster::findSel(TPoint p) {
  TRect r = getExtent();
  if (!r.contains(p)) return -1;
  int i = 0;
  while (p.x >= column(i + size.y) && i + size.y < static_cast<int>(strings.size())) i += size.y;
  int s = i + p.y;
  return s < static_cast<int>(strings.size()) ? s : -1;
}

void TCluster::drawBox(const char *icon, char marker) {
  ushort cNorm = getColor(0x0301), cSel = getColor(0x0402), cDis = getColor(0x0505);
  if (state & sfDisabled) cNorm = cSel = cDis;
  TDrawBuffer b;
  int iconLen = static_cast<int>(std::strlen(icon));
  for (int i = 0; i < size.y; ++i) {
    b.moveChar(0, ' ', static_cast<uchar>(cNorm), size.x);
    // There are (count - 1) / size.y + 1 columns: 5 items in 2 rows give j = 0..2.
    for (int j = 0; j <= (static_cast<int>(strings.size()) - 1) / std::max(size.y, 1); ++j) {
      int cur = j * size.y + i;
      if (cur >= static_cast<int>(strings.size())) continue;
      int col = column(cur);
      if (col + cstrlen(strings[cur].c_str()) + 5 < maxViewWidth && col < size.x) {
        ushort color = (cur == sel && (state & sfFocused)) ? cSel : cNorm;
        b.moveChar(col, ' ', static_cast<uchar>(color), size.x - col);
        b.moveStr(col, icon, static_cast<uchar>(color));
        if (mark(cur)) b.putChar(col + 2, marker);
        b.moveCStr(col + iconLen, strings[cur].c_str(), color);
        if (showMarkers && (state & sfFocused) && cur == sel) {
          b.putChar(col, '\x10');
          b.putChar(column(cur + size.y) - 1, '\x11');
        }
      }
    }
    writeBuf(0, i, size.x, 1, b);
  }
  setCursor(column(sel) + 2, row(sel));
}

bool TCluster::mark(int) { return false; }
void TCluster::press(int) {}
void TCluster::movedTo(int) {}

void TCluster::setState(ushort aState, bool enable) {
  TView::setState(aState, enable);
  if (aState == sfSelected) drawView();
}

void TCluster::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  if (!(options & ofSelectable)) return;
  int count = static_cast<int>(strings.size());
  if (event.what == evMouseDown) {
    TPoint mouse = makeLocal(event.mouse.where);
    int i = findSel(mouse);
    // The pressed item becomes sel at once; while dragging, the cursor shows only over it, and
    // releasing over that same item presses it.
    if (i >= 0) sel = i;
    drawView();
    do {
      mouse = makeLocal(event.mouse.where);
      if (findSel(mouse) == sel)
        showCursor();
      else
        hideCursor();
    } while (mouseEvent(event, evMouseMove));
    showCursor();
    mouse = makeLocal(event.mouse.where);
    if (findSel(mouse) == sel && sel >= 0 && sel < count) {
      press(sel);
      drawView();
    }
    clearEvent(event);
    return;
  }
  if (event.what != evKeyDown || count == 0) return;
  // Arrows and Space act only when the cluster is focused and its owner is dispatching to the
  // focused view.
  if ((state & sfFocused) && owner && owner->phase == phFocused) {
    int s = sel;
    switch (ctrlToArrow(event.keyDown.keyCode)) {
      case kbUp:
        if (--s < 0) s = count - 1;
        break;
      case kbDown:
        if (++s >= count) s = 0;
        break;
      case kbRight:
        s += size.y;
        // Past the last column, the next row of the first column: 5 items in 2 rows with sel 4
        // give s 6, then 7 % 2 = 1.
        if (s >= count) s = (s + 1) % size.y;
        if (s >= count) s = 0;
        break;
      case kbLeft:
        if (s >= size.y)
          s -= size.y;
        else {
          // From the first column, the last column one row up: 5 items in 2 rows with sel 1 give 4
          // + 1 - 1 = 4.
          s = ((count - 1) / size.y) * size.y + s - 1;
          if (s < 0 || s >= count) s = count - 1;
        }
        break;
      default:
        s = -1;
        break;
    }
    if (s >= 0) {
      sel = s;
      movedTo(sel);
      drawView();
      clearEvent(event);
      return;
    }
    if (event.keyDown.charScan.charCode == ' ') {
      press(sel);
      drawView();
      clearEvent(event);
      return;
    }
  }
  // hot letters: Alt always; plain ones when focused or after the focused view
  char typed = static_cast<char>(std::toupper(event.keyDown.charScan.charCode));
  // Alt+letter always matches; a plain letter only while this view is focused or the focused view
  // has passed the key on, and with no Ctrl or Alt held.
  bool plainOk = owner && (owner->phase == phPostProcess || (state & sfFocused)) &&
                 !(event.keyDown.controlKeyState & (kbCtrlShift | kbAltShift));
  for (int i = 0; i < count; ++i) {
    char c = hotKey(strings[i].c_str());
    if (!c) continue;
    if (event.keyDown.keyCode == getAltCode(c) || (plainOk && typed == c)) {
      // The item is chosen and pressed only if the focus moves here, but the key is consumed
      // either way.
      if (focus()) {
        sel = i;
        movedTo(sel);
        press(sel);
        drawView();
      }
      clearEvent(event);
      return;
    }
  }
}

// ---- radio buttons

void TRadioButtons::draw() { drawBox(" ( ) ", '\x07'); }
bool TRadioButtons::mark(int item) { return item == value; }
void TRadioButtons::press(int item) { value = static_cast<ushort>(item); }
void TRadioButtons::movedTo(int item) { value = static_cast<ushort>(item); }
void TRadioButtons::setData(void *rec) {
  TCluster::setData(rec);
  // sel follows value, clamped to the last item: 3 items and value 7 give sel 2, an empty list
  // gives 0.
  sel = std::min<int>(value, std::max<int>(static_cast<int>(strings.size()) - 1, 0));
  drawView();
}

// ---- check boxes

void TCheckBoxes::draw() { drawBox(" [ ] ", 'X'); }
// value has 16 bits, so items from 16 on can never be checked or toggled.
bool TCheckBoxes::mark(int item) { return item < 16 && (value & (1u << item)); }
void TCheckBoxes::press(int item) {
  if (item < 16) value ^= static_cast<ushort>(1u << item);
}
