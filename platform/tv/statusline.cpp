// The status line: items for the focused view's help context; their keys
// and clicks become commands.
#include <algorithm>
#include <cstring>
#include "tv/app.h"
#include "tv/detail.h"
#include "tv/menus.h"

using namespace tv::detail;

TStatusItem::TStatusItem(const char *aText, ushort key, ushort cmd, TStatusItem *aNext)
    : next(aNext), text(newStr(aText)), keyCode(key), command(cmd) {}

TStatusItem::~TStatusItem() { delete[] text; }

TStatusDef::TStatusDef(ushort aMin, ushort aMax, TStatusItem *someItems, TStatusDef *aNext)
    : next(aNext), min(aMin), max(aMax), items(someItems) {}

// A definition owns its chain of items and deletes them all.
TStatusDef::~TStatusDef() {
  while (items) {
    TStatusItem *n = items->next;
    delete items;
    items = n;
  }
}

// Appends the item to the items of the last definition in the chain and returns the first
// definition, so a chain of + calls keeps adding to the newest definition.
TStatusDef &operator+(TStatusDef &s1, TStatusItem &s2) {
  TStatusDef *def = &s1;
  while (def->next) def = def->next;
  if (!def->items) {
    def->items = &s2;
  } else {
    TStatusItem *cur = def->items;
    while (cur->next) cur = cur->next;
    cur->next = &s2;
  }
  return s1;
}

TStatusDef &operator+(TStatusDef &s1, TStatusDef &s2) {
  TStatusDef *cur = &s1;
  while (cur->next) cur = cur->next;
  cur->next = &s2;
  return s1;
}

TStatusItem &operator+(TStatusItem &s1, TStatusItem &s2) {
  TStatusItem *cur = &s1;
  while (cur->next) cur = cur->next;
  cur->next = &s2;
  return s1;
}

// Pre-processing lets the status line see keys before the focused view does; broadcasts bring
// cmCommandSetChanged.
TStatusLine::TStatusLine(const TRect &bounds, TStatusDef &aDefs) : TView(bounds), defs(&aDefs) {
  options |= ofPreProcess;
  eventMask |= evBroadcast;
  growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  findItems();
}

// The status line owns the whole chain of definitions.
TStatusLine::~TStatusLine() {
  while (defs) {
    TStatusDef *n = defs->next;
    delete defs;
    defs = n;
  }
}

TPalette &TStatusLine::getPalette() const {
  static TPalette p("\x02\x03\x04\x05\x06\x07", 6);
  return p;
}

// Takes the first definition whose min..max range includes helpCtx; when none matches, there are
// no items to show.
void TStatusLine::findItems() {
  TStatusDef *p = defs;
  while (p && (helpCtx < p->min || helpCtx > p->max)) p = p->next;
  items = p ? p->items : nullptr;
}

void TStatusLine::draw() { drawSelect(nullptr); }

void TStatusLine::drawSelect(TStatusItem *selected) {
  ushort cNormal = getColor(0x0301), cSelect = getColor(0x0604), cNormDisabled = getColor(0x0202),
         cSelDisabled = getColor(0x0505);
  TDrawBuffer b;
  b.moveChar(0, ' ', static_cast<uchar>(cNormal), std::min(size.x, maxViewWidth));
  int i = 0;
  for (TStatusItem *t = items; t; t = t->next) {
    // Items without text are neither drawn nor given any room.
    if (!t->text) continue;
    int l = cstrlen(t->text);
    // Each item takes its text width plus one blank on each side. An item that does not fit is not
    // drawn, but i still moves past it.
    if (i + l < size.x) {
      ushort color = commandEnabled(t->command) ? (t == selected ? cSelect : cNormal)
                                                : (t == selected ? cSelDisabled : cNormDisabled);
      b.moveChar(i, ' ', static_cast<uchar>(color), 1);
      b.moveCStr(i + 1, t->text, color);
      b.moveChar(i + l + 1, ' ', static_cast<uchar>(color), 1);
    }
    i += l + 2;
  }
  const char *h = hint(helpCtx);
  // The hint follows a separator at i, with its text two cells further on; an empty hint draws
  // nothing.
  if (h && *h && i + 2 < size.x) {
    b.moveChar(i, '\xB3', static_cast<uchar>(cNormal), 1);
    b.moveStr(i + 2, h, static_cast<uchar>(cNormal));
  }
  writeLine(0, 0, size.x, 1, b);
}

// Uses the same layout as drawSelect, with text width + 2 cells per item, to find the item under
// the mouse.
TStatusItem *TStatusLine::itemMouseIsIn(TPoint mouse) {
  if (mouse.y != 0) return nullptr;
  int i = 0;
  for (TStatusItem *t = items; t; t = t->next) {
    if (!t->text) continue;
    int k = i + cstrlen(t->text) + 2;
    if (mouse.x >= i && mouse.x < k) return t;
    i = k;
  }
  return nullptr;
}

void TStatusLine::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  switch (event.what) {
    case evMouseDown: {
      TStatusItem *t = nullptr;
      // While the button is held, the item under the mouse is highlighted; on release, an enabled
      // item with a non-zero command posts that command through putEvent.
      do {
        TPoint mouse = makeLocal(event.mouse.where);
        TStatusItem *now = itemMouseIsIn(mouse);
        if (now != t) drawSelect(t = now);
      } while (mouseEvent(event, evMouseMove));
      if (t && commandEnabled(t->command) && t->command != 0) {
        event.what = evCommand;
        event.message.command = t->command;
        event.message.infoPtr = nullptr;
        putEvent(event);
      }
      clearEvent(event);
      drawView();
      break;
    }
    case evKeyDown:
      // A matching key turns this event itself into the command and returns without clearing it,
      // so the command goes on to the other views.
      for (TStatusItem *t = items; t; t = t->next)
        if (t->keyCode != kbNoKey && event.keyDown.keyCode == t->keyCode &&
            commandEnabled(t->command) && t->command != 0) {
          event.what = evCommand;
          event.message.command = t->command;
          event.message.infoPtr = nullptr;
          return;
        }
      break;
    case evBroadcast:
      if (event.message.command == cmCommandSetChanged) drawView();
      break;
    default:
      break;
  }
}

const char *TStatusLine::hint(ushort) { return ""; }

// Follows the help context of TopView, falling back to hcNoContext. The items are looked up again,
// and redrawn, only when that context changes or no items have been found yet.
void TStatusLine::update() {
  TView *p = TopView();
  ushort h = p ? p->getHelpCtx() : static_cast<ushort>(hcNoContext);
  if (helpCtx != h || !items) {
    helpCtx = h;
    findItems();
    drawView();
  }
}
