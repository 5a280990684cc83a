/*
 * Keeps the editor's text in a gap buffer: one byte array whose free gap sits at the last edit, so
 * edits at one place move no bytes beyond the gap. The line index lineStarts_ holds absolute start
 * positions below split_ and distances from the end of the text from split_ on, so an edit
 * converts only the entries between the old split and the edit instead of shifting every later
 * start. Every edit goes through replace, which keeps a single undo Change and merges runs of
 * typing or deleting into it. rawReplace updates the text, the index and the cursor and anchor
 * together, and load resets all of this state.
 */
#include "tv/editor_buffer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "dos/safe_files.h"

namespace {
// Room added whenever the gap has to grow, so typing rarely reallocates.
constexpr std::size_t kMinGap = 4096;

// Goes through unsigned char because std::tolower needs a value in unsigned char range or EOF.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
}  // namespace

// Even an empty text has one line starting at 0, so firstLineAfter always returns at least 1 and
// lineOf never underflows.
EditorBuffer::EditorBuffer() { lineStarts_.push_back(0); }

// Writes the two parts on either side of the gap; a failed first write skips the second.
bool EditorBuffer::writeTo(int fd) const { return dos::write_all(fd, front()) && dos::write_all(fd, back()); }

void EditorBuffer::load(std::string bytes) {
  // The text sits at the front and kMinGap free bytes after it form the gap.
  std::vector<char> fresh(bytes.size() + kMinGap);
  std::memcpy(fresh.data(), bytes.data(), bytes.size());
  data_.swap(fresh);
  gapStart_ = bytes.size();
  gapEnd_ = data_.size();

  lineStarts_.clear();
  lineStarts_.push_back(0);
  crlf_ = true;
  bool styleKnown = false;
  const char *base = data_.data();
  for (const char *p = base, *end = base + gapStart_;
       (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
       ++p) {
    if (!styleKnown) {
      // The line-end style comes from the first '\n' only; a text without any '\n' keeps crlf_
      // true.
      crlf_ = p > base && p[-1] == '\r';
      styleKnown = true;
    }
    lineStarts_.push_back(static_cast<Pos>(p - base) + 1);
  }
  // Every entry is absolute after a load.
  split_ = lineStarts_.size();
  cursor_ = anchor_ = 0;
  modified_ = false;
  // The loaded text itself cannot be undone.
  undo_.reset();
  undoOpen_ = false;
}

std::string EditorBuffer::text() const {
  std::string s;
  s.reserve(size());
  s.append(front());
  s.append(back());
  return s;
}

std::string EditorBuffer::substr(Pos from, Pos to) const {
  to = std::min(to, size());
  if (from >= to) return {};
  std::string s;
  s.reserve(to - from);
  // With the gap at 5 and 100 bytes long, substr(3, 8) takes bytes 3 and 4, then bytes 105 to 107
  // of the array.
  if (from < gapStart_) s.append(data_.data() + from, std::min(to, gapStart_) - from);
  if (to > gapStart_) {
    Pos a = std::max(from, gapStart_);
    s.append(data_.data() + a + gapLength(), to - a);
  }
  return s;
}

// Binary search for the first line starting after p: with starts 0, 3, 6 and p = 3 it gives 2, so
// lineOf(3) is 1.
std::size_t EditorBuffer::firstLineAfter(Pos p) const {
  std::size_t lo = 0, hi = lineStarts_.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (lineStart(mid) <= p) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::size_t EditorBuffer::lineOf(Pos p) const { return firstLineAfter(p) - 1; }

EditorBuffer::Pos EditorBuffer::lineEnd(std::size_t line) const {
  // The last line has no '\n' and runs to the end of the text.
  if (line + 1 >= lineStarts_.size()) return size();
  Pos nl = lineStart(line + 1) - 1;   // the '\n'
  // Drops the '\r' of a CRLF, but only when it lies inside this line.
  if (nl > lineStart(line) && at(nl - 1) == '\r') return nl - 1;
  return nl;
}

int EditorBuffer::column(Pos p) const {
  int col = 0;
  for (Pos q = lineStart(lineOf(p)); q < p; ++q)
    col = at(q) == '\t' ? (col / tabSize + 1) * tabSize : col + 1;
  return col;
}

// Returns the first position whose character would end past col, so a column inside a tab lands
// before the tab. With tabSize 4 and the line "\tab", col 2 gives the line start and col 5 the
// 'b'.
EditorBuffer::Pos EditorBuffer::posAtColumn(std::size_t line, int col) const {
  Pos q = lineStart(line), end = lineEnd(line);
  int c = 0;
  for (; q < end; ++q) {
    int next = at(q) == '\t' ? (c / tabSize + 1) * tabSize : c + 1;
    if (next > col) break;
    c = next;
  }
  return q;
}

EditorBuffer::Pos EditorBuffer::prevChar(Pos p) const {
  if (p == 0) return 0;
  // A CRLF counts as one step in both directions.
  if (p >= 2 && at(p - 1) == '\n' && at(p - 2) == '\r') return p - 2;
  return p - 1;
}

EditorBuffer::Pos EditorBuffer::nextChar(Pos p) const {
  if (p >= size()) return size();
  if (at(p) == '\r' && p + 1 < size() && at(p + 1) == '\n') return p + 2;
  return p + 1;
}

bool EditorBuffer::isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Skips separators, then the word, landing on the word's first character.
EditorBuffer::Pos EditorBuffer::prevWord(Pos p) const {
  while (p > 0 && !isWordChar(at(p - 1))) --p;
  while (p > 0 && isWordChar(at(p - 1))) --p;
  return p;
}

// Skips the rest of the current word and the separators after it, landing on the next word or the
// end.
EditorBuffer::Pos EditorBuffer::nextWord(Pos p) const {
  Pos n = size();
  while (p < n && isWordChar(at(p))) ++p;
  while (p < n && !isWordChar(at(p))) ++p;
  return p;
}

std::string EditorBuffer::indentOf(Pos p) const {
  std::string indent;
  // Stops at the first byte that is not a space or tab, so the '\n' ends it.
  for (Pos q = lineStart(lineOf(p)), n = size(); q < n && (at(q) == ' ' || at(q) == '\t'); ++q)
    indent += at(q);
  return indent;
}

void EditorBuffer::setCursor(Pos p, bool extend) {
  cursor_ = std::min(p, size());
  // Without extend the anchor follows the cursor and the selection collapses.
  if (!extend) anchor_ = cursor_;
}

void EditorBuffer::select(Pos from, Pos to) {
  anchor_ = std::min(from, size());
  cursor_ = std::min(to, size());
}

// With the gap at [5, 105) and p = 2, bytes 2 to 4 move to 102 to 104 and the gap becomes [2,
// 102).
void EditorBuffer::moveGap(Pos p) {
  if (p < gapStart_) {
    std::size_t count = gapStart_ - p;
    std::memmove(data_.data() + gapEnd_ - count, data_.data() + p, count);
    gapStart_ = p;
    gapEnd_ -= count;
  } else if (p > gapStart_) {
    std::size_t count = p - gapStart_;
    std::memmove(data_.data() + gapStart_, data_.data() + gapEnd_, count);
    gapStart_ += count;
    gapEnd_ += count;
  }
}

bool EditorBuffer::reserveGap(std::size_t n) {
  if (gapLength() >= n) return true;
  std::size_t len = size();
  // For 100000 bytes and n = 10 the new array holds 100000 + 10 + 25000 bytes; small texts get
  // kMinGap extra.
  std::size_t capacity = len + n + std::max(len / 4, kMinGap);
  try {
    std::vector<char> fresh(capacity);
    std::size_t backLen = data_.size() - gapEnd_;
    if (gapStart_ > 0) std::memcpy(fresh.data(), data_.data(), gapStart_);
    // The back part goes to the end of the new array so the gap stays between the parts; on
    // bad_alloc nothing has changed.
    if (backLen > 0) std::memcpy(fresh.data() + capacity - backLen, data_.data() + gapEnd_, backLen);
    data_.swap(fresh);
    gapEnd_ = capacity - backLen;
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// Must run before the gap moves. Example: text "ab\ncd\nef" (starts 0, 3, 6) with [4, 7) replaced
// by "X\nY\nZ": target is 2, entry 2 becomes the distance 8 - 6 = 2, lies in (4, 7] and is
// dropped, and the new '\n's add distances 4 and 2, that is starts 6 and 8 of the new ten bytes.
void EditorBuffer::updateLines(Pos from, Pos to, std::string_view text, std::size_t oldSize) {
  // Move the split to the edit (positions and distances trade places only
  // for the lines in between), using the sizes before the edit.
  std::size_t target;
  {
    std::size_t lo = 0, hi = lineStarts_.size();
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      // Entries below split_ are positions and the rest are distances, read against the old size.
      Pos start = mid < split_ ? lineStarts_[mid] : oldSize - lineStarts_[mid];
      if (start <= from) lo = mid + 1;
      else hi = mid;
    }
    target = lo;
  }
  for (; split_ < target; ++split_) lineStarts_[split_] = oldSize - lineStarts_[split_];
  while (split_ > target) {
    --split_;
    lineStarts_[split_] = oldSize - lineStarts_[split_];
  }
  // Starts in (from, to] followed a '\n' that is now gone; distances from
  // the end of the lines after the edit stay as they are.
  std::size_t hi = split_;
  while (hi < lineStarts_.size() && oldSize - lineStarts_[hi] <= to) ++hi;
  std::size_t newSize = oldSize - (to - from) + text.size();
  std::vector<Pos> added;
  for (std::size_t k = 0; k < text.size(); ++k)
    if (text[k] == '\n') added.push_back(newSize - (from + k + 1));
  auto first = lineStarts_.begin() + static_cast<std::ptrdiff_t>(split_);
  auto last = lineStarts_.begin() + static_cast<std::ptrdiff_t>(hi);
  // With equal counts the entries are overwritten in place and the tail does not shift.
  if (added.size() == hi - split_) {
    std::copy(added.begin(), added.end(), first);
  } else {
    first = lineStarts_.erase(first, last);
    lineStarts_.insert(first, added.begin(), added.end());
  }
}

// Records no undo; the gap and the index are reserved before anything changes, so a false return
// leaves the buffer as it was.
bool EditorBuffer::rawReplace(Pos from, Pos to, std::string_view text) {
  std::size_t removedLen = to - from;
  if (text.size() > removedLen && !reserveGap(text.size() - removedLen)) return false;
  try {
    // Reserve the index before touching the text so a failure leaves both
    // intact; grow it geometrically, so Enter after Enter copies it rarely.
    std::size_t needed =
        lineStarts_.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (needed > lineStarts_.capacity())
      lineStarts_.reserve(std::max(needed, lineStarts_.capacity() * 2));
  } catch (const std::bad_alloc &) {
    return false;
  }
  updateLines(from, to, text, size());
  moveGap(from);
  // The removed bytes join the gap by moving its end.
  gapEnd_ += removedLen;
  if (!text.empty()) std::memcpy(data_.data() + gapStart_, text.data(), text.size());
  gapStart_ += text.size();
  // Cursor 10 with [3, 5) replaced by "abc" becomes 11; a mark inside (3, 5) moves to 3.
  for (Pos *mark : {&cursor_, &anchor_}) {
    if (*mark >= to) *mark = *mark - removedLen + text.size();
    else if (*mark > from) *mark = from;
  }
  modified_ = true;
  return true;
}

bool EditorBuffer::replace(Pos from, Pos to, std::string_view text) {
  to = std::min(to, size());
  from = std::min(from, to);
  // An empty edit touches neither undo nor modified.
  if (from == to && text.empty()) return true;
  std::string removed;
  try {
    // The removed text must be copied before rawReplace overwrites it.
    if (undoEnabled_) removed = substr(from, to);
  } catch (const std::bad_alloc &) {
    return false;
  }
  Pos cursorBefore = cursor_, anchorBefore = anchor_;
  if (!rawReplace(from, to, text)) return false;
  if (!undoEnabled_) return true;
  try {
    if (undoOpen_ && undo_) {
      Change &u = *undo_;
      Pos end = u.pos + u.inserted.size();
      if (removed.empty() && from == end) {   // typing on
        u.inserted.append(text);
        return true;
      }
      // Typed "abc" at 10 with a backspace removing [12, 13) leaves inserted as "ab".
      if (text.empty() && to == end && from >= u.pos) {   // backspace over typed text
        u.inserted.resize(u.inserted.size() - removed.size());
        return true;
      }
      // Change at 10 with a backspace removing [9, 10): the byte is prepended to removed and pos
      // becomes 9.
      if (text.empty() && to == u.pos) {   // backspace before it
        u.removed.insert(0, removed);
        u.pos = from;
        return true;
      }
      if (text.empty() && from == end) {   // delete after it
        u.removed.append(removed);
        return true;
      }
    }
    // In a merged run cursorBefore stays that of the first edit, so undo restores the cursor to
    // where it was before the run.
    undo_ = Change{from, std::move(removed), std::string(text), cursorBefore, anchorBefore};
    undoOpen_ = true;
  } catch (const std::bad_alloc &) {
    // The edit stands; only its undo is lost.
    undo_.reset();
    undoOpen_ = false;
  }
  return true;
}

bool EditorBuffer::insertAtCursor(std::string_view text) {
  Pos from = selStart();
  if (!replace(from, selEnd(), text)) return false;
  // The cursor goes after the new text with the selection cleared.
  cursor_ = anchor_ = from + text.size();
  return true;
}

bool EditorBuffer::deleteSelection() {
  if (!hasSelection()) return true;
  Pos from = selStart();
  if (!replace(from, selEnd(), {})) return false;
  cursor_ = anchor_ = from;
  return true;
}

void EditorBuffer::setUndoEnabled(bool on) {
  undoEnabled_ = on;
  if (!on) {
    undo_.reset();
    undoOpen_ = false;
  }
}

// Replaces the inserted span by the removed text.
bool EditorBuffer::undo() {
  if (!undo_) return false;
  Change u = std::move(*undo_);
  undo_.reset();
  Pos cursorNow = cursor_, anchorNow = anchor_;
  if (!rawReplace(u.pos, u.pos + u.inserted.size(), u.removed)) {
    // The change is put back so the undo can be tried again.
    undo_ = std::move(u);
    return false;
  }
  cursor_ = std::min(u.cursorBefore, size());
  anchor_ = std::min(u.anchorBefore, size());
  // The undone change becomes the next undo, so a second undo redoes it.
  undo_ = Change{u.pos, std::move(u.inserted), std::move(u.removed), cursorNow, anchorNow};
  // Closed, so the next typing starts a new change instead of extending this inverse.
  undoOpen_ = false;
  return true;
}

// The caller ensures p + pattern.size() <= size().
bool EditorBuffer::matchesAt(std::string_view pattern, Pos p, bool caseSensitive) const {
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    char c = at(p + k);
    if (caseSensitive ? c != pattern[k] : lower(c) != lower(pattern[k])) return false;
  }
  return true;
}

std::optional<EditorBuffer::Pos> EditorBuffer::find(std::string_view pattern, Pos from,
                                                    unsigned options) const {
  std::size_t n = size(), m = pattern.size();
  // An empty pattern or one longer than the text never matches.
  if (m == 0 || m > n) return std::nullopt;
  bool caseSensitive = options & findCaseSensitive;
  bool whole = options & findWholeWords;
  // Scans forward from `from`: for "cat" with whole words in "concat cat", position 3 fails on the
  // 'n' before it and 7 is returned.
  for (Pos p = from; p + m <= n; ++p) {
    if (!matchesAt(pattern, p, caseSensitive)) continue;
    if (whole && ((p > 0 && isWordChar(at(p - 1))) || (p + m < n && isWordChar(at(p + m)))))
      continue;
    return p;
  }
  return std::nullopt;
}
