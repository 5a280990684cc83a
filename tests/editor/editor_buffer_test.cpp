#include "tv/editor_buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

EditorBuffer loaded(const std::string &text) {
  EditorBuffer b;
  b.load(text);
  return b;
}

TEST(EditorBuffer, LineIndexFollowsEditsAndKeepsLineEnds) {
  EditorBuffer b = loaded("one\r\ntwo\r\nthree");
  EXPECT_TRUE(b.crlf());
  ASSERT_EQ(b.lineCount(), 3u);
  EXPECT_EQ(b.lineEnd(0), 3u);   // before "\r\n"
  EXPECT_EQ(b.lineStart(1), 5u);
  EXPECT_EQ(b.lineEnd(2), b.size());

  b.insert(b.lineEnd(0), "\r\nnew");
  EXPECT_EQ(b.text(), "one\r\nnew\r\ntwo\r\nthree");
  ASSERT_EQ(b.lineCount(), 4u);
  EXPECT_EQ(b.substr(b.lineStart(1), b.lineEnd(1)), "new");
  EXPECT_EQ(b.substr(b.lineStart(3), b.lineEnd(3)), "three");

  // Joining two lines removes one start; the rest shift back.
  b.erase(b.lineEnd(0), b.lineStart(1));
  EXPECT_EQ(b.text(), "onenew\r\ntwo\r\nthree");
  ASSERT_EQ(b.lineCount(), 3u);
  EXPECT_EQ(b.lineOf(b.size()), 2u);
  EXPECT_EQ(b.lineOf(7), 0u);   // the '\n' still belongs to line 0
  EXPECT_EQ(b.lineOf(8), 1u);
}

// What a save writes: the text's bytes, also with the gap in the middle
// after an edit, and every byte value as it stands.
TEST(EditorBuffer, WriteToGivesTheTextByteForByte) {
  std::string bytes = "one\r\ntwo\nthree";
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  EditorBuffer b = loaded(bytes);
  b.insert(5, "new ");
  const std::string expected = b.text();
  ASSERT_NE(b.front().size(), 0u);
  ASSERT_NE(b.back().size(), 0u);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_TRUE(b.writeTo(fds[1]));
  ::close(fds[1]);
  std::string got;
  char chunk[512];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(got, "one\r\nnew two\nthree" + bytes.substr(std::string("one\r\ntwo\nthree").size()));
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(b.writeTo(-1));
}

TEST(EditorBuffer, LineEndStyleComesFromTheFile) {
  struct Case { const char *text; bool crlf; };
  for (Case c : {Case{"a\nb\r\n", false}, Case{"a\r\nb\n", true}, Case{"", true},
                 Case{"no line end", true}, Case{"\r\n", true}, Case{"\n", false}}) {
    EXPECT_EQ(loaded(c.text).crlf(), c.crlf) << c.text;
    EXPECT_EQ(loaded(c.text).text(), c.text);   // bytes kept as loaded
  }
}

TEST(EditorBuffer, CursorStepsOverALineEndAsOneCharacter) {
  EditorBuffer b = loaded("ab\r\ncd\nef");
  EXPECT_EQ(b.nextChar(2), 4u);
  EXPECT_EQ(b.prevChar(4), 2u);
  EXPECT_EQ(b.nextChar(6), 7u);   // plain LF
  EXPECT_EQ(b.prevChar(7), 6u);
  EXPECT_EQ(b.prevChar(0), 0u);
  EXPECT_EQ(b.nextChar(b.size()), b.size());
}

TEST(EditorBuffer, ColumnsExpandTabs) {
  EditorBuffer b = loaded("\tx\nab\tc");
  EXPECT_EQ(b.column(1), 8);
  EXPECT_EQ(b.column(2), 9);
  EXPECT_EQ(b.column(b.lineStart(1) + 3), 8);
  EXPECT_EQ(b.posAtColumn(0, 4), 0u);   // inside the tab: before it
  EXPECT_EQ(b.posAtColumn(0, 8), 1u);
  EXPECT_EQ(b.posAtColumn(0, 50), 2u);  // past the end: the line end
}

TEST(EditorBuffer, WordsMoves) {
  EditorBuffer b = loaded("foo  bar_1, baz\nqux");
  EXPECT_EQ(b.nextWord(0), 5u);
  EXPECT_EQ(b.nextWord(5), 12u);
  EXPECT_EQ(b.nextWord(12), 16u);   // across the line end
  EXPECT_EQ(b.prevWord(16), 12u);
  EXPECT_EQ(b.prevWord(7), 5u);
  EXPECT_EQ(b.indentOf(0), "");
  EXPECT_EQ(loaded("  \tx").indentOf(3), "  \t");
}

TEST(EditorBuffer, TypingReplacesTheSelectionAndMarksFollowEdits) {
  EditorBuffer b = loaded("hello world");
  b.select(0, 5);
  ASSERT_TRUE(b.insertAtCursor("bye"));
  EXPECT_EQ(b.text(), "bye world");
  EXPECT_EQ(b.cursor(), 3u);
  EXPECT_FALSE(b.hasSelection());
  EXPECT_TRUE(b.modified());

  b.select(4, 9);   // "world"
  b.insert(0, ">>");
  EXPECT_EQ(b.selStart(), 6u);
  EXPECT_EQ(b.selEnd(), 11u);
  EXPECT_EQ(b.substr(b.selStart(), b.selEnd()), "world");
  b.deleteSelection();
  EXPECT_EQ(b.text(), ">>bye ");
}

TEST(EditorBuffer, UndoRevertsTheLastChangeAndThenRedoesIt) {
  EditorBuffer b = loaded("abc\n");
  b.setCursor(3);
  for (char c : std::string("xyz")) b.insertAtCursor(std::string(1, c));
  b.erase(b.prevChar(b.cursor()), b.cursor());   // backspace over "z"
  EXPECT_EQ(b.text(), "abcxy\n");
  ASSERT_TRUE(b.undo());   // the whole typing run at once
  EXPECT_EQ(b.text(), "abc\n");
  EXPECT_EQ(b.cursor(), 3u);
  ASSERT_TRUE(b.undo());
  EXPECT_EQ(b.text(), "abcxy\n");

  // A sealed run is a change of its own: only the second one is undone.
  b.sealUndo();
  b.setCursor(0);
  b.insertAtCursor("Q");
  b.undo();
  EXPECT_EQ(b.text(), "abcxy\n");
}

TEST(EditorBuffer, BackspaceRunsAndForwardDeletesUndoAsOne) {
  EditorBuffer b = loaded("0123456789");
  b.setCursor(6);
  for (int i = 0; i < 3; ++i) {   // backspace x3
    b.erase(b.cursor() - 1, b.cursor());
  }
  for (int i = 0; i < 2; ++i) b.erase(b.cursor(), b.cursor() + 1);   // Del x2
  EXPECT_EQ(b.text(), "01289");
  b.undo();
  EXPECT_EQ(b.text(), "0123456789");
  EXPECT_EQ(b.cursor(), 6u);
}

TEST(EditorBuffer, UndoOffKeepsNoHistory) {
  EditorBuffer b;
  b.setUndoEnabled(false);
  b.insertAtCursor("clip");
  EXPECT_FALSE(b.canUndo());
  EXPECT_FALSE(b.undo());
  EXPECT_EQ(b.text(), "clip");
}

TEST(EditorBuffer, FindHonoursCaseAndWholeWords) {
  EditorBuffer b = loaded("Print print_x PRINT print");
  struct Case { unsigned options; std::size_t from; std::optional<std::size_t> hit; };
  const Case cases[] = {
      {0, 0, 0},
      {0, 1, 6},
      {EditorBuffer::findCaseSensitive, 0, 6},
      {EditorBuffer::findWholeWords, 1, 14},   // print_x is one word
      {EditorBuffer::findCaseSensitive | EditorBuffer::findWholeWords, 0, 20},
      {EditorBuffer::findCaseSensitive | EditorBuffer::findWholeWords, 21, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(b.find("print", c.from, c.options), c.hit) << c.options << " from " << c.from;
  EXPECT_EQ(b.find("", 0, 0), std::nullopt);
  EXPECT_EQ(b.find("much longer than the text itself", 0, 0), std::nullopt);
}

TEST(EditorBuffer, FindWorksAcrossTheGap) {
  EditorBuffer b = loaded("alpha beta");
  b.insert(3, "");   // no-op
  b.insert(5, "!");  // gap now sits inside the text
  EXPECT_EQ(b.text(), "alpha! beta");
  EXPECT_EQ(b.find("a! b", 0, 0), 4u);
}

TEST(EditorBuffer, LargeTextEditsStayFast) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + "\r\n";
  EditorBuffer b = loaded(big);
  ASSERT_EQ(b.lineCount(), 200001u);
  // Typing in the middle many times must not copy the text each time; a
  // quadratic implementation would take minutes here.
  b.setCursor(b.lineStart(100000));
  for (int i = 0; i < 20000; ++i) b.insertAtCursor("x");
  EXPECT_EQ(b.substr(b.lineStart(100000), b.lineEnd(100000)),
            std::string(20000, 'x') + "line 100000");
  EXPECT_EQ(b.lineOf(b.size()), 200000u);
  EXPECT_EQ(b.find("line 199999", 0, EditorBuffer::findWholeWords), b.lineStart(199999));
  // New lines typed one by one must not reallocate the line index each time.
  for (int i = 0; i < 2000; ++i) b.insertAtCursor("\r\n");
  EXPECT_EQ(b.lineCount(), 202001u);
  EXPECT_EQ(b.substr(b.lineStart(102000), b.lineEnd(102000)), "line 100000");
}

}  // namespace

namespace {

// Random edits anywhere, checked against a plain string and a freshly
// counted line index after every step.
TEST(EditorBuffer, RandomEditsKeepTextAndLineIndexConsistent) {
  std::string model = "a\r\nbb\ncc\r\n\r\nd";
  EditorBuffer b;
  b.load(model);
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char *pieces[] = {"", "x", "\n", "\r\n", "yz\nw", "\n\n", "q\r\nr\r\n"};
  for (int step = 0; step < 3000; ++step) {
    std::size_t from = next(static_cast<unsigned>(model.size() + 1));
    std::size_t to = from + next(static_cast<unsigned>(std::min<std::size_t>(model.size() - from, 6) + 1));
    std::string piece = pieces[next(7)];
    ASSERT_TRUE(b.replace(from, to, piece));
    model.replace(from, to - from, piece);
    if (next(10) == 0) {
      ASSERT_TRUE(b.undo());
      b.undo();   // and redo, keeping the model in step
    }
    ASSERT_EQ(b.text(), model) << "step " << step;
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < model.size(); ++i)
      if (model[i] == '\n') starts.push_back(i + 1);
    ASSERT_EQ(b.lineCount(), starts.size()) << "step " << step;
    for (std::size_t l = 0; l < starts.size(); ++l) ASSERT_EQ(b.lineStart(l), starts[l]);
    ASSERT_EQ(b.lineOf(from), static_cast<std::size_t>(
                                  std::upper_bound(starts.begin(), starts.end(), from) - starts.begin() - 1));
  }
}

}  // namespace
