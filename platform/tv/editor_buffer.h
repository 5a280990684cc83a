// The text store behind TEditor: a gap buffer of the file's raw bytes with a
// line index, cursor and selection, a one-step undo and search.
//
// The bytes are kept exactly as they were loaded: a line ends at '\n', and a
// '\r' right before it belongs to the line end, so files with CR LF, LF or
// even mixed line ends are written back unchanged except where edited. The
// cursor never stops between the '\r' and the '\n' of one line end.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EditorBuffer {
public:
  using Pos = std::size_t;
  static constexpr int tabSize = 8;

  // Search options, the same bits as the editor's find and replace records.
  enum : unsigned { findCaseSensitive = 0x0001, findWholeWords = 0x0002 };

  EditorBuffer();

  // Replaces the whole text; forgets undo, cursor and selection, clears the
  // modified flag and takes the line-end style from the first line end.
  void load(std::string bytes);
  // Whole text in one string (for small texts: clipboard, tests).
  std::string text() const;
  // The text as two consecutive pieces (before and after the gap), valid
  // until the next change; saving writes them without copying the text.
  std::string_view front() const { return {data_.data(), gapStart_}; }
  std::string_view back() const { return {data_.data() + gapEnd_, data_.size() - gapEnd_}; }
  // Writes the text to fd as a save puts it in the file: the same bytes,
  // front then back. False when a write fails.
  bool writeTo(int fd) const;

  std::size_t size() const { return data_.size() - gapLength(); }
  char at(Pos p) const { return p < gapStart_ ? data_[p] : data_[p + gapLength()]; }
  std::string substr(Pos from, Pos to) const;

  // Line end used for new lines: the file's own; CR LF for a text without
  // one (a new file), as DOS text files have them and the converters and
  // devices rely on the CR.
  bool crlf() const { return crlf_; }
  void setCrlf(bool on) { crlf_ = on; }
  const char *newline() const { return crlf_ ? "\r\n" : "\n"; }

  // Lines, counted from 0. lineEnd is where the line's text ends (before
  // "\r\n" or "\n"), so [lineStart, lineEnd) is what the line shows.
  std::size_t lineCount() const { return lineStarts_.size(); }
  std::size_t lineOf(Pos p) const;
  Pos lineStart(std::size_t line) const {
    return line < split_ ? lineStarts_[line] : size() - lineStarts_[line];
  }
  Pos lineEnd(std::size_t line) const;
  // Display column of p (tabs expanded) and the position nearest a column.
  int column(Pos p) const;
  Pos posAtColumn(std::size_t line, int col) const;

  // Neighbours of p as the cursor moves: a line end counts as one step.
  Pos prevChar(Pos p) const;
  Pos nextChar(Pos p) const;
  Pos prevWord(Pos p) const;
  Pos nextWord(Pos p) const;
  static bool isWordChar(char c);
  // Leading blanks and tabs of the line holding p (for auto-indent).
  std::string indentOf(Pos p) const;

  // Cursor and selection: the selection runs between anchor and cursor.
  Pos cursor() const { return cursor_; }
  Pos anchor() const { return anchor_; }
  Pos selStart() const { return cursor_ < anchor_ ? cursor_ : anchor_; }
  Pos selEnd() const { return cursor_ < anchor_ ? anchor_ : cursor_; }
  bool hasSelection() const { return cursor_ != anchor_; }
  // Moves the cursor; extend keeps the anchor (selecting), else it follows.
  void setCursor(Pos p, bool extend = false);
  void select(Pos from, Pos to);   // anchor at from, cursor at to

  // Replaces [from, to) with text. Marks after the change move with it.
  // Returns false (nothing changed) when memory runs out.
  bool replace(Pos from, Pos to, std::string_view text);
  bool insert(Pos at, std::string_view text) { return replace(at, at, text); }
  bool erase(Pos from, Pos to) { return replace(from, to, {}); }
  // Typing: replaces the selection (or inserts at the cursor) and leaves the
  // cursor after the new text.
  bool insertAtCursor(std::string_view text);
  bool deleteSelection();

  bool modified() const { return modified_; }
  void setModified(bool on) { modified_ = on; }

  // Undo of the last change. Consecutive typing and deleting at one place
  // form one change until sealUndo() (called on cursor moves and commands).
  // Undoing twice restores the change again.
  void setUndoEnabled(bool on);
  bool undoEnabled() const { return undoEnabled_; }
  bool canUndo() const { return undo_.has_value(); }
  bool undo();
  void sealUndo() { undoOpen_ = false; }

  // First match of pattern at or after from; nullopt when there is none.
  std::optional<Pos> find(std::string_view pattern, Pos from, unsigned options) const;

private:
  struct Change {
    Pos pos = 0;
    std::string removed;    // what [pos, pos + removed.size()) held before
    std::string inserted;   // what it holds now
    Pos cursorBefore = 0, anchorBefore = 0;
  };

  std::size_t gapLength() const { return gapEnd_ - gapStart_; }
  void moveGap(Pos p);
  bool reserveGap(std::size_t n);
  bool rawReplace(Pos from, Pos to, std::string_view text);
  void updateLines(Pos from, Pos to, std::string_view text, std::size_t oldSize);
  std::size_t firstLineAfter(Pos p) const;
  void recordChange(Pos from, std::string removed, std::string_view text);
  bool matchesAt(std::string_view pattern, Pos p, bool caseSensitive) const;

  std::vector<char> data_;
  Pos gapStart_ = 0, gapEnd_ = 0;
  // Line starts, like the text itself, split at the last edit: entries
  // before split_ are positions, the others distances from the end of the
  // text, so an edit changes only the entries near it and typing on a line
  // of a large file costs no pass over the whole index.
  std::vector<Pos> lineStarts_;
  std::size_t split_ = 1;
  bool crlf_ = true;
  Pos cursor_ = 0, anchor_ = 0;
  bool modified_ = false;
  bool undoEnabled_ = true;
  bool undoOpen_ = false;
  std::optional<Change> undo_;
};
