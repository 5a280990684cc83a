// History lists by id, and the history button with its pop-up list.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "tv/detail.h"
#include "tv/history.h"
#include "tv/scroll.h"
#include "tv/window.h"

namespace {
// Keeps one list of strings per id, oldest first, in a map created on first use, and provides the
// history button that opens those lists. The button's handleEvent records the linked input line's
// text, builds a pop-up window beside the line and runs it through the owner's execView; on cmOK
// the window's focused entry is copied into the line, and the window is destroyed either way.
constexpr size_t maxEntries = 64;
std::map<uchar, std::vector<std::string>> &lists() {
  static std::map<uchar, std::vector<std::string>> l;
  return l;
}
}  // namespace

void historyAdd(uchar id, const char *str) {
  if (!str || !*str) return;
  auto &l = lists()[id];
  // Removing any equal entry first moves a repeated string to the end instead of storing it twice;
  // the front, the oldest entry, goes once a list exceeds 64.
  std::erase(l, std::string(str));
  l.emplace_back(str);
  if (l.size() > maxEntries) l.erase(l.begin());
}

const char *historyStr(uchar id, int index) {
  auto it = lists().find(id);
  if (it == lists().end() || index < 0 || index >= static_cast<int>(it->second.size())) return nullptr;
  // The pointer stays valid only until that list is next changed.
  return it->second[index].c_str();
}

ushort historyCount(uchar id) {
  auto it = lists().find(id);
  return it == lists().end() ? 0 : static_cast<ushort>(it->second.size());
}

void clearHistory() { lists().clear(); }

namespace {

// The pop-up: a window with a list of the entries, newest first.
class THistoryWindow : public TWindow {
public:
  THistoryWindow(const TRect &bounds, ushort historyId) : TWindow(bounds, nullptr, wnNoNumber) {
    flags = wfClose;
    TScrollBar *sb = standardScrollBar(sbVertical | sbHandleKeyboard);
    TRect r = getExtent();
    r.grow(-1, -1);
    list = new TListBox(r, 1, sb);
    std::vector<std::string> entries;
    // Walks from the newest index down, so the newest entry is listed first.
    for (int i = historyCount(static_cast<uchar>(historyId)) - 1; i >= 0; --i)
      entries.emplace_back(historyStr(static_cast<uchar>(historyId), i));
    list->newList(std::move(entries));
    insert(list);
  }
  // no palette of its own: frame and list take the dialog's colours
  TPalette &getPalette() const override {
    static TPalette none;
    return none;
  }
  void handleEvent(TEvent &event) override {
    // A click outside the window or Esc cancels; Enter, or the list's own cmListItemSelected
    // broadcast, accepts the focused entry.
    if ((event.what == evMouseDown && !containsMouse(event)) ||
        (event.what == evKeyDown && event.keyDown.keyCode == kbEsc)) {
      endModal(cmCancel);
      clearEvent(event);
      return;
    }
    if (event.what == evKeyDown && event.keyDown.keyCode == kbEnter) {
      endModal(cmOK);
      clearEvent(event);
      return;
    }
    TWindow::handleEvent(event);
    if (event.what == evBroadcast && event.message.command == cmListItemSelected &&
        event.message.infoPtr == list) {
      endModal(cmOK);
      clearEvent(event);
    }
  }
  std::string selection() {
    if (list->range == 0) return {};
    char buf[256];
    list->getText(buf, list->focused, 255);
    return buf;
  }
  TListBox *list;
};

}  // namespace

THistory::THistory(const TRect &bounds, TInputLine *aLink, ushort aHistoryId)
    : TView(bounds), link(aLink), historyId(aHistoryId) {
  // ofPostProcess lets a Down key pressed in the focused input line reach the button after the
  // line has seen it; broadcasts carry the record requests.
  options |= ofPostProcess;
  eventMask |= evBroadcast;
}

void THistory::shutDown() {
  link = nullptr;
  TView::shutDown();
}

TPalette &THistory::getPalette() const {
  static TPalette p("\x16\x17", 2);
  return p;
}

void THistory::draw() {
  TDrawBuffer b;
  b.moveCStr(0, "\xDE~\x19~\xDD", getColor(0x0102));
  writeLine(0, 0, size.x, size.y, b);
}

void THistory::recordHistory(const char *s) { historyAdd(static_cast<uchar>(historyId), s); }

void THistory::handleEvent(TEvent &event) {
  TView::handleEvent(event);
  if (!link) return;
  bool open = (event.what == evMouseDown) ||
              (event.what == evKeyDown && ctrlToArrow(event.keyDown.keyCode) == kbDown &&
               (link->state & sfFocused));
  if (open) {
    // If the line refuses focus the event is dropped and no list opens; otherwise its current text
    // is recorded first so it shows in the list.
    if (!link->focus()) {
      clearEvent(event);
      return;
    }
    recordHistory(link->data);
    // The window covers the line widened by one column on each side and one row above, its bottom
    // moved down seven rows, clipped to the owner and then made one row shorter: a line at
    // (3,2)-(30,3) gives (2,1)-(31,9). Below 3 rows or 6 columns nothing opens.
    TRect r = link->getBounds();
    r.a.x--;
    r.b.x++;
    r.b.y += 7;
    r.a.y--;
    TRect p = owner->getExtent();
    r.intersect(p);
    r.b.y--;
    if (r.b.y - r.a.y >= 3 && r.b.x - r.a.x >= 6) {
      auto *w = new THistoryWindow(r, historyId);
      ushort c = owner->execView(w);
      if (c == cmOK) {
        std::string s = w->selection();
        size_t n = std::min(s.size(), static_cast<size_t>(link->maxLen - 1));
        std::memcpy(link->data, s.data(), n);
        link->data[n] = 0;
        link->selectAll(true);
        link->drawView();
      }
      TObject::destroy(w);
    }
    clearEvent(event);
  } else if (event.what == evBroadcast) {
    if ((event.message.command == cmReleasedFocus && event.message.infoPtr == link) ||
        event.message.command == cmRecordHistory)
      recordHistory(link->data);
  }
}
