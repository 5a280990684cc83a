// Menu items, menu bar and menu boxes: Alt letters, hot keys, F10, Esc.
#include <algorithm>
#include <cctype>
#include <cstring>
#include "tv/app.h"
#include "tv/detail.h"
#include "tv/menus.h"

using namespace tv::detail;

// ---- items and chains

TMenuItem::TMenuItem(const char *aName, ushort aCommand, ushort aKeyCode, ushort aHelpCtx,
                     const char *p, TMenuItem *aNext)
    : next(aNext), name(newStr(aName)), command(aCommand), disabled(!TView::commandEnabled(aCommand)),
      keyCode(aKeyCode), helpCtx(aHelpCtx), param(newStr(p)), subMenu(nullptr) {}

// Submenu items have command 0, and the code below tests command == 0 to tell submenus from
// commands.
TMenuItem::TMenuItem(const char *aName, ushort aKeyCode, TMenu *aSubMenu, ushort aHelpCtx,
                     TMenuItem *aNext)
    : next(aNext), name(newStr(aName)), command(0), disabled(false), keyCode(aKeyCode),
      helpCtx(aHelpCtx), param(nullptr), subMenu(aSubMenu) {}

// Each item owns its name, param and submenu, but not next. TMenu's destructor walks the chain
// instead.
TMenuItem::~TMenuItem() {
  delete[] name;
  delete[] param;
  delete subMenu;
}

void TMenuItem::append(TMenuItem *aNext) {
  TMenuItem *p = this;
  while (p->next) p = p->next;
  p->next = aNext;
}

// An item with no name is a separator, which every loop below skips or draws as a divider.
TMenuItem &newLine() { return *new TMenuItem(nullptr, 0, 0, hcNoContext, nullptr, nullptr); }

TSubMenu::TSubMenu(const char *nm, ushort key, ushort helpCtx)
    : TMenuItem(nm, key, new TMenu(), helpCtx) {}

TSubMenu &operator+(TSubMenu &s, TMenuItem &i) {
  // into the submenu of the last TSubMenu of the chain s
  TMenuItem *sub = &s;
  while (sub->next) sub = sub->next;
  // If the last item of the chain s has no submenu, i is not added anywhere.
  TMenu *m = sub->subMenu;
  if (!m) return s;
  if (!m->items) {
    m->items = &i;
    // The first item added becomes the menu's default.
    m->deflt = &i;
  } else {
    m->items->append(&i);
  }
  return s;
}

TSubMenu &operator+(TSubMenu &s1, TSubMenu &s2) {
  s1.append(&s2);
  return s1;
}

TMenuItem &operator+(TMenuItem &i1, TMenuItem &i2) {
  i1.append(&i2);
  return i1;
}

TMenu::~TMenu() {
  while (items) {
    TMenuItem *n = items->next;
    delete items;
    items = n;
  }
}

// ---- TMenuView

TMenuView::TMenuView(const TRect &bounds, TMenu *aMenu, TMenuView *aParent)
    : TView(bounds), parentMenu(aParent), menu(aMenu) {
  eventMask |= evBroadcast;
}

TMenuView::TMenuView(const TRect &bounds) : TView(bounds) { eventMask |= evBroadcast; }

TPalette &TMenuView::getPalette() const {
  static TPalette p("\x02\x03\x04\x05\x06\x07", 6);
  return p;
}

TRect TMenuView::getItemRect(TMenuItem *) { return TRect(0, 0, 0, 0); }

ushort TMenuView::getHelpCtx() {
  TMenuView *c = this;
  // Walks up through parent menus until one has a named current item with a help context.
  while (c && (!c->current || c->current->helpCtx == hcNoContext || !c->current->name))
    c = c->parentMenu;
  return c ? c->current->helpCtx : static_cast<ushort>(hcNoContext);
}

TMenuItem *TMenuView::findItem(char ch) {
  // Compared with the upper-cased hot letter of each enabled, named item. A zero character matches
  // nothing.
  ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (!ch || !menu) return nullptr;
  for (TMenuItem *p = menu->items; p; p = p->next)
    if (p->name && !p->disabled && tv::detail::hotKey(p->name) == ch) return p;
  return nullptr;
}

static TMenuItem *findHotKey(TMenuItem *p, ushort keyCode) {
  for (; p; p = p->next) {
    if (!p->name) continue;
    // Submenus are searched where they sit in the chain, so the first match in that order wins.
    // Disabled items never match.
    if (p->command == 0 && p->subMenu) {
      if (TMenuItem *t = findHotKey(p->subMenu->items, keyCode)) return t;
    } else if (!p->disabled && p->keyCode != kbNoKey && p->keyCode == keyCode) {
      return p;
    }
  }
  return nullptr;
}

TMenuItem *TMenuView::hotKey(ushort keyCode) { return menu ? findHotKey(menu->items, keyCode) : nullptr; }

bool TMenuView::updateMenu(TMenu *m) {
  bool res = false;
  if (!m) return res;
  for (TMenuItem *p = m->items; p; p = p->next) {
    if (!p->name) continue;
    if (p->command == 0) {
      if (p->subMenu && updateMenu(p->subMenu)) res = true;
    } else {
      bool commandState = commandEnabled(p->command);
      // A disabled flag equal to the enabled state is stale. Returning true tells the caller to
      // redraw.
      if (p->disabled == commandState) {
        p->disabled = !commandState;
        res = true;
      }
    }
  }
  return res;
}

TMenuView *TMenuView::newSubView(const TRect &bounds, TMenu *aMenu, TMenuView *aParentMenu) {
  return new TMenuBox(bounds, aMenu, aParentMenu);
}

namespace {

bool selectableItem(TMenuItem *p) { return p && p->name && !p->disabled; }

// Next or previous item that can be highlighted (wrapping); nullptr if none.
TMenuItem *stepItem(TMenu *m, TMenuItem *from, bool forward) {
  // Copies the chain into an array so it can step backwards through the singly linked list.
  if (!m || !m->items) return nullptr;
  std::vector<TMenuItem *> items;
  for (TMenuItem *p = m->items; p; p = p->next) items.push_back(p);
  int n = static_cast<int>(items.size());
  int i = 0;
  for (; i < n && items[i] != from; ++i) {
  }
  // When from is not in the menu, a forward step starts after the last item and a backward one
  // from index 0. The first step therefore lands on the first or last item.
  if (i == n) i = forward ? n - 1 : 0;
  for (int k = 0; k < n; ++k) {
    i = forward ? (i + 1) % n : (i - 1 + n) % n;
    // Separators are skipped, but disabled items can still be highlighted. A menu of only
    // separators returns nullptr.
    if (items[i]->name) return items[i];
  }
  return nullptr;
}

enum class MenuExit { none, command, escape, left, right, outside };

}  // namespace

// The menu loop.  A bar runs its boxes below the highlighted item; a box
// returns to its parent with the way it was left.
static ushort runBox(TMenuView *box, MenuExit &exitHow);

ushort TMenuView::execute() {
  // A box runs its own loop and records how it was left in exitHow_, for the bar that opened it.
  if (dynamic_cast<TMenuBox *>(this)) {
    MenuExit how;
    ushort c = runBox(this, how);
    exitHow_ = static_cast<int>(how);
    return c;
  }

  // menu bar
  updateMenu(menu);
  // Refreshes disabled flags, and highlights the first item unless a click or Alt letter
  // preselected one.
  if (!current) current = stepItem(menu, nullptr, true);
  // A submenu opens at once only when handleEvent asked for it, and autoOpen_ is used once.
  bool open = current && current->command == 0 && autoOpen_;
  autoOpen_ = false;
  ushort result = 0;
  for (;;) {
    drawView();
    if (open && current && current->command == 0 && current->subMenu && owner) {
      TRect r = getItemRect(current);
      // The box's top-left is the item's left edge on the row below it, converted to owner
      // coordinates. Its bottom-right is the owner's corner, which boxRect then shrinks to fit.
      TPoint g = makeGlobal(TPoint{r.a.x, r.b.y});
      TPoint l = owner->makeLocal(g);
      TRect bounds(l.x, l.y, owner->size.x, owner->size.y);
      TMenuView *box = newSubView(bounds, current->subMenu, this);
      owner->insert(box);
      MenuExit exitHow = MenuExit::none;
      ushort c = box->execute();
      exitHow = static_cast<MenuExit>(box->exitHow_);
      owner->remove(box);
      TObject::destroy(box);
      if (exitHow == MenuExit::command) {
        result = c;
        break;
      }
      if (exitHow == MenuExit::left || exitHow == MenuExit::right) {
        // Left or Right in an open box moves the bar's highlight. Because open is still true, the
        // neighbour's box opens next.
        current = stepItem(menu, current, exitHow == MenuExit::right);
        continue;
      }
      if (exitHow == MenuExit::escape) {
        open = false;
        // Esc closes the box but keeps the bar running with the same item highlighted.
        continue;
      }
      if (exitHow == MenuExit::outside) {
        // a click elsewhere: a bar item opens it, anything else leaves the menu
        TEvent e;
        // Reads the event that the box put back when it left.
        getEvent(e);
        if (e.what == evMouseDown && mouseInView(e.mouse.where)) {
          TPoint m = makeLocal(e.mouse.where);
          for (TMenuItem *p = menu->items; p; p = p->next)
            if (p->name && getItemRect(p).contains(m)) current = p;
          open = true;
          continue;
        }
        // Any other event goes back to the queue after the menu closes.
        if (e.what != evNothing) putEvent(e);
        break;
      }
      break;   // queue ran dry or cancelled
    }
    TEvent e;
    getEvent(e);
    if (takeDryEnd()) break;
    if (e.what == evKeyDown) {
      ushort k = e.keyDown.keyCode;
      if (k == kbEsc || k == kbF10) break;
      if (k == kbLeft || k == kbRight) {
        current = stepItem(menu, current, k == kbRight);
      } else if (k == kbDown || k == kbEnter || k == kbUp) {
        // Down, Enter and Up open a submenu. Only Enter runs a command item, and only when it is
        // enabled.
        if (current && current->command == 0) {
          open = true;
        } else if (current && k == kbEnter && !current->disabled) {
          result = current->command;
          break;
        }
      } else {
        // Alt letters and bare letters both match hot letters. Failing that, a hot key anywhere in
        // the tree ends the menu with its command.
        char ch = getAltChar(k);
        if (!ch) ch = static_cast<char>(e.keyDown.charScan.charCode);
        if (TMenuItem *p = findItem(ch)) {
          current = p;
          if (p->command == 0) {
            open = true;
          } else {
            result = p->command;
            break;
          }
        } else if (TMenuItem *h = hotKey(k)) {
          result = h->command;
          break;
        }
      }
    } else if (e.what == evMouseDown) {
      if (mouseInView(e.mouse.where)) {
        TPoint m = makeLocal(e.mouse.where);
        for (TMenuItem *p = menu->items; p; p = p->next)
          if (p->name && getItemRect(p).contains(m)) {
            current = p;
            // A click on a submenu item opens it on the next pass. A click on an enabled command
            // ends the menu, while a disabled one is only highlighted.
            open = p->command == 0;
            if (!open && !p->disabled) result = p->command;
          }
        if (result) break;
      } else {
        // A click outside the bar closes the menu with no command.
        break;
      }
    } else if (e.what == evCommand) {
      // Other commands are put back for later handling and also end the menu.
      if (e.message.command != cmMenu) putEvent(e);   // F10 again closes the menu
      break;
    }
  }
  // Clearing current removes the highlight when the bar is redrawn.
  current = nullptr;
  drawView();
  return result;
}

static ushort runBox(TMenuView *box, MenuExit &exitHow) {
  TMenu *menu = box->menu;
  // Starts on the first named item unless a named item is already current.
  if (!box->current || !box->current->name) box->current = stepItem(menu, nullptr, true);
  ushort result = 0;
  exitHow = MenuExit::none;
  bool mouseActive = false;
  for (;;) {
    box->drawView();
    TEvent e;
    box->getEvent(e);
    if (tv::detail::takeDryEnd()) break;
    if (e.what == evKeyDown) {
      ushort k = e.keyDown.keyCode;
      if (k == kbEsc) {
        exitHow = MenuExit::escape;
        break;
      }
      if (k == kbUp || k == kbDown) {
        box->current = stepItem(menu, box->current, k == kbDown);
      } else if (k == kbHome) {
        box->current = stepItem(menu, nullptr, true);
      } else if (k == kbEnd) {
        box->current = stepItem(menu, nullptr, false);
      } else if (k == kbLeft || k == kbRight) {
        // Directly under the bar, Left or Right tells the bar to move to a neighbour. In a box
        // opened from another box, Left returns to it and Right does nothing.
        if (box->parentMenu && dynamic_cast<TMenuBar *>(box->parentMenu)) {
          exitHow = k == kbRight ? MenuExit::right : MenuExit::left;
          break;
        }
        if (k == kbLeft && box->parentMenu) {
          exitHow = MenuExit::escape;
          break;
        }
      } else if (k == kbEnter) {
        if (selectableItem(box->current)) {
          // Enter on a submenu item inside a box does nothing, since only command items end this
          // loop.
          if (box->current->command) {
            result = box->current->command;
            exitHow = MenuExit::command;
            break;
          }
        }
      } else if (k == kbF10) {
        exitHow = MenuExit::none;
        break;
      } else {
        char ch = getAltChar(k);
        if (!ch) ch = static_cast<char>(e.keyDown.charScan.charCode);
        if (TMenuItem *p = box->findItem(ch)) {
          box->current = p;
          if (p->command) {
            result = p->command;
            exitHow = MenuExit::command;
            break;
          }
        } else if (getAltChar(k) && box->parentMenu) {
          // Alt letter of another bar item: leave and let the bar take it
          if (TMenuItem *q = box->parentMenu->findItem(getAltChar(k))) {
            // Moves the bar's highlight to the matching item and puts the key back. The box then
            // leaves as if clicked outside, and the bar's outside branch puts the key back again
            // and closes.
            box->parentMenu->current = q;
            exitHow = MenuExit::none;
            box->putEvent(e);
            exitHow = MenuExit::outside;
            break;
          }
        }
      }
    } else if (e.what == evMouseDown || e.what == evMouseUp || e.what == evMouseMove) {
      TPoint m = box->makeLocal(e.mouse.where);
      TMenuItem *hit = nullptr;
      // Hit test in the box's own coordinates. Outside the box no item is hit.
      if (box->mouseInView(e.mouse.where))
        for (TMenuItem *p = menu->items; p; p = p->next)
          if (p->name && box->getItemRect(p).contains(m)) hit = p;
      if (e.what == evMouseDown) {
        // A press outside the box is put back and the box leaves, letting the bar decide what it
        // means.
        if (!box->mouseInView(e.mouse.where)) {
          box->putEvent(e);
          exitHow = MenuExit::outside;
          break;
        }
        // Marks a press inside the box. Moves then highlight items while a button is down or after
        // such a press, and a release can select only after one.
        mouseActive = true;
        if (hit) box->current = hit;
      } else if (e.what == evMouseMove) {
        if (hit && (e.mouse.buttons || mouseActive)) box->current = hit;
      } else {   // up
        // A release over an enabled command selects it. A release anywhere else just ends the
        // drag.
        if (hit && selectableItem(hit) && hit->command && mouseActive) {
          result = hit->command;
          exitHow = MenuExit::command;
          break;
        }
        mouseActive = false;
      }
    } else if (e.what == evCommand) {
      if (e.message.command != cmMenu) box->putEvent(e);
      exitHow = MenuExit::none;
      break;
    }
  }
  return result;
}

void TMenuView::do_a_select(TEvent &event) {
  // The event is put back before the menu runs. The result, if non-zero and still enabled, is
  // posted as a command, and the original event is cleared either way.
  putEvent(event);
  event.message.command = owner ? owner->execView(this) : execute();
  if (event.message.command != 0 && commandEnabled(event.message.command)) {
    event.what = evCommand;
    event.message.infoPtr = nullptr;
    putEvent(event);
  }
  clearEvent(event);
}

void TMenuView::handleEvent(TEvent &event) {
  if (!menu) return;
  switch (event.what) {
    case evMouseDown:
      // Only a bar reacts to clicks here. The item under the click is preselected and its submenu
      // opened at once.
      if (dynamic_cast<TMenuBar *>(this) && mouseInView(event.mouse.where)) {
        TPoint m = makeLocal(event.mouse.where);
        current = nullptr;
        for (TMenuItem *p = menu->items; p; p = p->next)
          if (p->name && getItemRect(p).contains(m)) current = p;
        if (current) {
          autoOpen_ = true;
          runMenu(event);
        } else {
          clearEvent(event);
        }
      }
      break;
    case evKeyDown: {
      char ch = getAltChar(event.keyDown.keyCode);
      // An Alt letter on a submenu item runs the menu with that box open. On a command item it
      // posts the command straight away without showing the menu.
      if (ch && findItem(ch)) {
        current = findItem(ch);
        autoOpen_ = true;
        if (current->command == 0) {
          runMenu(event);
        } else {
          ushort c = current->command;
          current = nullptr;
          event.what = evCommand;
          event.message.command = c;
          event.message.infoPtr = nullptr;
          putEvent(event);
          clearEvent(event);
        }
      } else if (event.keyDown.keyCode == kbF10 && dynamic_cast<TMenuBar *>(this)) {
        // F10 activates the bar with nothing open, and execute then highlights the first item.
        current = nullptr;
        autoOpen_ = false;
        runMenu(event);
      } else if (TMenuItem *p = hotKey(event.keyDown.keyCode)) {
        // Hot keys of disabled commands are left for other views.
        if (commandEnabled(p->command)) {
          event.what = evCommand;
          event.message.command = p->command;
          event.message.infoPtr = nullptr;
          putEvent(event);
          clearEvent(event);
        }
      }
      break;
    }
    case evCommand:
      if (event.message.command == cmMenu && dynamic_cast<TMenuBar *>(this)) {
        current = nullptr;
        autoOpen_ = false;
        runMenu(event);
      }
      break;
    case evBroadcast:
      if (event.message.command == cmCommandSetChanged) {
        // Redraws only when some item's disabled flag changed.
        if (updateMenu(menu)) drawView();
      }
      break;
    default:
      break;
  }
}

void TMenuView::runMenu(TEvent &event) {
  ushort c = execute();
  // The result is posted only when its command is still enabled. The triggering event is consumed
  // either way.
  if (c != 0 && commandEnabled(c)) {
    event.what = evCommand;
    event.message.command = c;
    event.message.infoPtr = nullptr;
    putEvent(event);
  }
  clearEvent(event);
}

// ---- TMenuBar

TMenuBar::TMenuBar(const TRect &bounds, TMenu *aMenu) : TMenuView(bounds, aMenu) {
  // The bar stretches with its owner's width, and pre-processing lets Alt letters reach it before
  // the focused view.
  growMode = gfGrowHiX;
  options |= ofPreProcess;
}

TMenuBar::TMenuBar(const TRect &bounds, TSubMenu &aMenu) : TMenuView(bounds, new TMenu(aMenu)) {
  growMode = gfGrowHiX;
  options |= ofPreProcess;
}

// The bar owns its menu, so deleting it frees every item and submenu.
TMenuBar::~TMenuBar() { delete menu; }

void TMenuBar::draw() {
  ushort cNormal = getColor(0x0301), cSelect = getColor(0x0604), cNormDisabled = getColor(0x0202),
         cSelDisabled = getColor(0x0505);
  TDrawBuffer b;
  b.moveChar(0, ' ', static_cast<uchar>(cNormal), std::min(size.x, maxViewWidth));
  if (menu) {
    int x = 1;
    for (TMenuItem *p = menu->items; p; p = p->next) {
      if (!p->name) continue;
      int l = cstrlen(p->name);
      // Items that do not fit are not drawn, but x still advances so positions stay in step with
      // getItemRect.
      if (x + l < size.x) {
        ushort color = p->disabled ? (p == current ? cSelDisabled : cNormDisabled)
                                   : (p == current ? cSelect : cNormal);
        b.moveChar(x, ' ', static_cast<uchar>(color), 1);
        b.moveCStr(x + 1, p->name, color);
        b.moveChar(x + l + 1, ' ', static_cast<uchar>(color), 1);
      }
      x += l + 2;
    }
  }
  writeBuf(0, 0, size.x, 1, b);
}

TRect TMenuBar::getItemRect(TMenuItem *item) {
  TRect r(1, 0, 1, 1);
  for (TMenuItem *p = menu ? menu->items : nullptr; p; p = p->next) {
    r.a.x = r.b.x;
    // Each named item spans its name plus one space on each side, matching draw. Example: two
    // names of length 4 give [1, 7) and [7, 13).
    if (p->name) r.b.x += cstrlen(p->name) + 2;
    if (p == item) return r;
  }
  return r;
}

// ---- TMenuBox

static TRect boxRect(const TRect &bounds, TMenu *aMenu) {
  int w = 10, h = 2;
  if (aMenu)
    for (TMenuItem *p = aMenu->items; p; p = p->next) {
      if (p->name) {
        // Width is the longest name plus 6, plus 3 for a submenu arrow or the param text plus 2,
        // and at least 10. Height counts every item, separators included, plus two frame rows.
        int l = cstrlen(p->name) + 6;
        if (p->command == 0)
          l += 3;
        else if (p->param)
          l += cstrlen(p->param) + 2;
        w = std::max(l, w);
      }
      ++h;
    }
  TRect r = bounds;
  // A box that does not fit is moved left or up so it ends at the bounds edge, never past 0.
  // Example: bounds x 70..80 with w 14 gives x 66..80.
  if (r.a.x + w < r.b.x)
    r.b.x = r.a.x + w;
  else
    r.a.x = std::max(0, r.b.x - w);
  if (r.a.y + h < r.b.y)
    r.b.y = r.a.y + h;
  else
    r.a.y = std::max(0, r.b.y - h);
  return r;
}

TMenuBox::TMenuBox(const TRect &bounds, TMenu *aMenu, TMenuView *aParentMenu)
    : TMenuView(boxRect(bounds, aMenu), aMenu, aParentMenu) {
  // Boxes cast a shadow and see keys before the focused view.
  state |= sfShadow;
  options |= ofPreProcess;
}

void TMenuBox::draw() {
  ushort cNormal = getColor(0x0301), cSelect = getColor(0x0604), cNormDisabled = getColor(0x0202),
         cSelDisabled = getColor(0x0505);
  int w = std::min(size.x, maxViewWidth);
  TDrawBuffer b;
  auto frameLine = [&](int y, char left, char fill, char right) {
    b.moveChar(0, fill, static_cast<uchar>(cNormal), w);
    b.putChar(0, left);
    b.putChar(w - 1, right);
    writeBuf(0, y, w, 1, b);
  };
  frameLine(0, '\xDA', '\xC4', '\xBF');
  int y = 1;
  if (menu)
    for (TMenuItem *p = menu->items; p; p = p->next, ++y) {
      if (!p->name) {
        frameLine(y, '\xC3', '\xC4', '\xB4');
        continue;
      }
      ushort color = p->disabled ? (p == current ? cSelDisabled : cNormDisabled)
                                 : (p == current ? cSelect : cNormal);
      b.moveChar(0, ' ', static_cast<uchar>(color), w);
      b.moveChar(0, '\xB3', static_cast<uchar>(cNormal), 1);
      b.moveChar(w - 1, '\xB3', static_cast<uchar>(cNormal), 1);
      b.moveCStr(3, p->name, color);
      // Submenu items show an arrow near the right frame. Command items show their param text
      // right-aligned.
      if (p->command == 0)
        b.putChar(w - 4, '\x10');
      else if (p->param)
        b.moveStr(w - 3 - cstrlen(p->param), p->param, static_cast<uchar>(color));
      writeBuf(0, y, w, 1, b);
    }
  frameLine(size.y - 1, '\xC0', '\xC4', '\xD9');
}

TRect TMenuBox::getItemRect(TMenuItem *item) {
  int y = 1;
  for (TMenuItem *p = menu ? menu->items : nullptr; p && p != item; p = p->next) ++y;
  // The row is 1 plus the item's index, counting separators, between the side frames. An item not
  // in the menu gives the row after the last one.
  return TRect(2, y, size.x - 2, y + 1);
}
