// TGroup: sub-view list, focus and Tab order, event routing, modal loops.
#include <utility>
#include "tv/app.h"
#include "tv/detail.h"
#include "tv/group.h"

using namespace tv::detail;

// Keeps sub-views in a circular list through TView::next, where last is the bottom view and
// last->next the topmost. Keyboard and command events pass through pre-process views, the current
// view and then post-process views; mouse events reach the front-most view under the pointer;
// other events reach every view. execView runs a view's event loop, which ends once endModal sets
// endState and valid accepts it.
TGroup::TGroup(const TRect &bounds) : TView(bounds) {
  options |= ofSelectable | ofBuffered;
  eventMask = 0xFFFF;
}

// Deleted without destroy(): the sub-views go with it.
TGroup::~TGroup() { destroySubViews(); }

// current is cleared first so it never points at a destroyed view; views are then unlinked from
// the bottom and destroyed one by one, and tearingDown is restored for any outer caller.
void TGroup::destroySubViews() {
  current = nullptr;
  bool saved = tearingDown;
  tearingDown = true;
  while (last) {
    TView *p = last;
    removeView(p);
    p->owner = nullptr;
    p->next = nullptr;
    TObject::destroy(p);
  }
  tearingDown = saved;
}

void TGroup::shutDown() {
  destroySubViews();
  TView::shutDown();
}

TView *TGroup::first() const { return last ? last->next : nullptr; }

// With a target, p goes just before it, so insert(), which passes first(), makes p topmost and
// leaves last alone. Without a target, p becomes the new bottom view, linked to itself in an empty
// list.
void TGroup::insertView(TView *p, TView *target) {
  p->owner = this;
  if (target) {
    target = target->prev();
    p->next = target->next;
    target->next = p;
  } else {
    if (!last) {
      p->next = p;
    } else {
      p->next = last->next;
      last->next = p;
    }
    last = p;
  }
}

void TGroup::removeView(TView *p) {
  if (!last) return;
  TView *s = last;
  do {
    if (s->next == p) {
      s->next = p->next;
      if (last == p) last = (s == p) ? nullptr : s;
      return;
    }
    s = s->next;
  } while (s != last);
}

void TGroup::insert(TView *p) { insertBefore(p, first()); }

void TGroup::insertBefore(TView *p, TView *target) {
  if (!p || p->owner || (target && target->owner != this)) return;
  if (p->options & ofCenterX) p->origin.x = (size.x - p->size.x) / 2;
  if (p->options & ofCenterY) p->origin.y = (size.y - p->size.y) / 2;
  ushort saveState = p->state;
  p->hide();
  insertView(p, target);
  if (saveState & sfVisible) p->show();
  if (saveState & sfActive) p->setState(sfActive, true);
}

void TGroup::remove(TView *p) {
  if (!p || p->owner != this) return;
  ushort saveState = p->state;
  p->hide();
  removeView(p);
  p->owner = nullptr;
  p->next = nullptr;
  if (current == p) current = nullptr;
  // The bit is set back without show(), so the detached view is not drawn, yet a later
  // insertBefore sees it as visible and shows it.
  if (saveState & sfVisible) p->state |= sfVisible;
}

void TGroup::forEach(void (*func)(TView *, void *), void *args) {
  if (!last) return;
  TView *term = last;
  TView *temp = last->next;
  for (;;) {
    TView *nxt = temp->next;
    func(temp, args);
    if (temp == term || !nxt) break;
    temp = nxt;
  }
}

TView *TGroup::firstThat(bool (*func)(TView *, void *), void *args) {
  TView *temp = last;
  if (!temp) return nullptr;
  do {
    temp = temp->next;
    if (func(temp, args)) return temp;
  } while (temp != last);
  return nullptr;
}

TView *TGroup::firstMatch(ushort aState, ushort aOptions) {
  TView *temp = last;
  if (!temp) return nullptr;
  do {
    temp = temp->next;
    if ((temp->state & aState) == aState && (temp->options & aOptions) == aOptions) return temp;
  } while (temp != last);
  return nullptr;
}

TView *TGroup::at(int index) {
  TView *temp = last;
  if (!temp) return nullptr;
  while (index-- > 0) temp = temp->next;
  return temp;
}

// Counts from 1 at first() up to the view count at last, or 0 if p is absent, matching at(): with
// A on top, then B, then C as last, indexOf(C) is 3 and at(3) is C.
int TGroup::indexOf(TView *p) {
  if (!last) return 0;
  int index = 0;
  TView *temp = last;
  do {
    ++index;
    temp = temp->next;
  } while (temp != p && temp != last);
  return temp == p ? index : 0;
}

// ---- focus

static bool selectable(TView *p) {
  return (p->state & (sfVisible | sfDisabled)) == sfVisible && (p->options & ofSelectable);
}

void TGroup::selectNext(bool forwards) {
  if (!current) return;
  TView *p = current;
  do {
    p = forwards ? p->next : p->prev();
  } while (!selectable(p) && p != current);
  p->select();
}

bool TGroup::focusNext(bool forwards) {
  if (!current) return true;
  TView *p = current;
  do {
    p = forwards ? p->next : p->prev();
  } while (!selectable(p) && p != current);
  return p->focus();
}

// Focus leaves the old view before it is deselected and reaches the new one after it is selected,
// and only while the group itself is focused; enterSelect keeps the old view selected, leaveSelect
// leaves the new one unselected.
void TGroup::setCurrent(TView *p, selectMode mode) {
  if (current == p) return;
  lock();
  if (current && (state & sfFocused)) current->setState(sfFocused, false);
  if (mode != enterSelect && current) current->setState(sfSelected, false);
  if (mode != leaveSelect && p) p->setState(sfSelected, true);
  if (p && (state & sfFocused)) p->setState(sfFocused, true);
  current = p;
  unlock();
}

void TGroup::resetCurrent() { setCurrent(firstMatch(sfVisible, ofSelectable), normalSelect); }

// ---- modal loops

ushort TGroup::execView(TView *p) {
  if (!p) return cmCancel;
  // Clearing ofSelectable keeps the group's Tab walks off p. p is inserted only when it had no
  // owner and is then taken out again, and options, current and the command set are restored
  // afterwards.
  ushort saveOptions = p->options;
  TGroup *saveOwner = p->owner;
  TView *saveCurrent = current;
  TCommandSet saveCommands;
  getCommands(saveCommands);
  p->options &= ~ofSelectable;
  p->setState(sfModal, true);
  setCurrent(p, enterSelect);
  if (!saveOwner) insert(p);
  ushort retval = p->execute();
  if (!saveOwner) remove(p);
  setCurrent(saveCurrent, leaveSelect);
  p->setState(sfModal, false);
  p->options = saveOptions;
  setCommands(saveCommands);
  return retval;
}

ushort TGroup::execute() {
  // The inner loop runs until a handler sets endState through endModal; the outer loop runs it
  // again while valid refuses that command. When takeDryEnd reports true, the run ends with
  // cmCancel without asking valid.
  bool forced = false;
  do {
    endState = 0;
    do {
      TEvent e;
      getEvent(e);
      if (takeDryEnd()) {
        endState = cmCancel;
        forced = true;
        break;
      }
      handleEvent(e);
      if (e.what != evNothing) eventError(e);
    } while (endState == 0);
  } while (!forced && !valid(endState));
  return endState;
}

void TGroup::endModal(ushort command) {
  if (state & sfModal)
    endState = command;
  else
    TView::endModal(command);
}

void TGroup::eventError(TEvent &event) {
  if (owner) owner->eventError(event);
}

// ---- drawing

void TGroup::draw() {
  // Children are clipped by the views in front of them, so order is free;
  // draw back to front all the same.
  if (!last) return;
  TView *p = last;
  do {
    if (p->state & sfVisible) p->draw();
    p = p->prev();
  } while (p != last);
}

void TGroup::redraw() { drawView(); }

void TGroup::unlock() {
  if (lockFlag) --lockFlag;
}

void TGroup::changeBounds(const TRect &bounds) {
  // d is the change in size: resizing 40x10 to 44x12 gives d = (4, 2), from which each child's
  // calcBounds computes its new bounds. A pure move keeps d at zero and leaves the children
  // untouched.
  TPoint d = (bounds.b - bounds.a) - size;
  if (d.x == 0 && d.y == 0) {
    setBounds(bounds);
    drawView();
    return;
  }
  setBounds(bounds);
  bool saved = tearingDown;
  tearingDown = true;   // draw once at the end
  forEach([](TView *p, void *arg) {
    TRect r;
    p->calcBounds(r, *static_cast<TPoint *>(arg));
    p->changeBounds(r);
  }, &d);
  tearingDown = saved;
  drawView();
}

// ---- events

namespace {
struct HandleStruct {
  TEvent *event;
  TGroup *grp;
};

void doHandleEvent(TView *p, void *s) {
  auto *hs = static_cast<HandleStruct *>(s);
  TEvent &event = *hs->event;
  // Skips a null view (nothing under the mouse) and an event already cleared, so the first view to
  // clear an event stops it for the rest. Disabled views still get broadcasts.
  if (!p || event.what == evNothing) return;
  if ((p->state & sfDisabled) && (event.what & (evMouse | evKeyboard | evCommand))) return;
  switch (hs->grp->phase) {
    case TView::phPreProcess:
      if (!(p->options & ofPreProcess)) return;
      break;
    case TView::phPostProcess:
      if (!(p->options & ofPostProcess)) return;
      break;
    default:
      break;
  }
  if (event.what & p->eventMask) p->handleEvent(event);
}

bool hasMouse(TView *p, void *s) { return p->containsMouse(*static_cast<TEvent *>(s)); }
}  // namespace

void TGroup::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  HandleStruct hs{&event, this};
  // current can see a keyboard or command event twice if it also has ofPreProcess or
  // ofPostProcess. firstThat searches front to back, so only the topmost view under the pointer
  // gets a mouse event.
  if (event.what & (evKeyboard | evCommand)) {
    phase = phPreProcess;
    forEach(doHandleEvent, &hs);
    phase = phFocused;
    doHandleEvent(current, &hs);
    phase = phPostProcess;
    forEach(doHandleEvent, &hs);
  } else {
    phase = phFocused;
    if (event.what & evMouse)
      doHandleEvent(firstThat(hasMouse, &event), &hs);
    else
      forEach(doHandleEvent, &hs);
  }
  phase = phFocused;
}

void TGroup::setState(ushort aState, bool enable) {
  TView::setState(aState, enable);
  if (aState & (sfActive | sfDragging)) {
    std::pair<ushort, bool> change(aState, enable);
    forEach([](TView *p, void *arg) {
      auto *c = static_cast<std::pair<ushort, bool> *>(arg);
      p->setState(c->first, c->second);
    }, &change);
  }
  if (aState & sfFocused) {
    if (current) current->setState(sfFocused, enable);
  }
}

bool TGroup::valid(ushort command) {
  if (command == cmReleasedFocus) {
    if (current && (current->options & ofValidate)) return current->valid(command);
    return true;
  }
  return !firstThat([](TView *p, void *arg) { return !p->valid(*static_cast<ushort *>(arg)); },
                    &command);
}

ushort TGroup::getHelpCtx() {
  ushort h = hcNoContext;
  if (current) h = current->getHelpCtx();
  if (h == hcNoContext) h = TView::getHelpCtx();
  return h;
}

void TGroup::awaken() {
  forEach([](TView *p, void *) { p->awaken(); }, nullptr);
}

ushort TGroup::dataSize() {
  ushort t = 0;
  if (!last) return 0;
  TView *v = last;
  do {
    t += v->dataSize();
    v = v->prev();
  } while (v != last);
  return t;
}

// Children fill the record in insertion order, each at the sum of the earlier dataSizes: an input
// line with maxLen 80 inserted before a view of size 2 takes bytes 0..79, the other view bytes
// 80..81.
void TGroup::getData(void *rec) {
  if (!last || !rec) return;
  size_t i = 0;
  TView *v = last;
  do {
    v->getData(static_cast<char *>(rec) + i);
    i += v->dataSize();
    v = v->prev();
  } while (v != last);
}

void TGroup::setData(void *rec) {
  if (!last || !rec) return;
  size_t i = 0;
  TView *v = last;
  do {
    v->setData(static_cast<char *>(rec) + i);
    i += v->dataSize();
    v = v->prev();
  } while (v != last);
}

void TGroup::resetCursor() {
  if (current)
    current->resetCursor();
  else
    TView::resetCursor();
}
