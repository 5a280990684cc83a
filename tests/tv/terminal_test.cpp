// The terminal's character queue.
#include "tv_fixture.h"

using namespace tv;

namespace {
// Collects the queue's text oldest first, from queBack up to queFront, and starts a new string at
// each '\n'. Because the list starts with one empty string, an empty queue gives {""} and a
// trailing newline gives a final empty entry.
std::vector<std::string> queueLines(TTerminal *t) {
  std::vector<std::string> lines(1);
  // bufInc steps p forward and wraps it at the end of the buffer, so the walk follows the ring
  // even when queFront sits below queBack.
  for (ushort p = t->queBack; p != t->queFront; t->bufInc(p)) {
    if (t->buffer[p] == '\n')
      lines.emplace_back();
    else
      lines.back() += t->buffer[p];
  }
  return lines;
}
}  // namespace

TEST_F(TvTest, TerminalCountsLinesAndShowsTheLastOnes) {
  auto *w = new TWindow(TRect(0, 0, 20, 6), "T", 0);
  auto *t = new TTerminal(TRect(1, 1, 19, 5), nullptr, nullptr, 1000);
  w->insert(t);
  TProgram::deskTop->insert(w);
  otstream out(t);
  // With no newline after "six", that line stays open, but it still counts as the sixth line.
  out << "one\ntwo\nthree\nfour\nfive\nsix" << std::flush;
  EXPECT_EQ(t->limit.y, 6);
  EXPECT_EQ(t->delta.y, 2);   // four rows show lines 3..6
  TPoint o = t->makeGlobal({0, 0});
  EXPECT_EQ(test::find("three"), o);
  EXPECT_EQ(test::find("six"), (TPoint{o.x, o.y + 3}));
  EXPECT_FALSE(test::contains("two"));
  EXPECT_EQ(t->cursor, (TPoint{3, 3}));
  TObject::destroy(w);
}

// A 16-byte buffer takes at most 15 characters, as the two canInsert checks show.
TEST_F(TvTest, TerminalQueueWrapsAndDropsOldestLines) {
  TTerminal t(TRect(0, 0, 10, 4), nullptr, nullptr, 16);
  EXPECT_TRUE(t.queEmpty());
  EXPECT_TRUE(t.canInsert(15));
  EXPECT_FALSE(t.canInsert(16));
  std::string text = "aaaa\nbbbb\ncccc\ndddd\neeee";
  // The 24 characters do not fit. Only "cccc\ndddd\neeee", 14 characters, is left, because whole
  // lines go from the front.
  t.do_sputn(text.data(), static_cast<int>(text.size()));
  // 16 bytes hold at most 15 characters: the oldest whole lines went
  auto lines = queueLines(&t);
  EXPECT_EQ(lines, (std::vector<std::string>{"cccc", "dddd", "eeee"}));
  // 14 of the 15 usable bytes are taken, so two more do not fit.
  EXPECT_FALSE(t.canInsert(2));
  EXPECT_LT(t.queFront, 16);
  EXPECT_EQ(t.limit.y, 3);
  // nextLine steps over one line end; prevLines goes back from the end
  EXPECT_EQ(t.buffer[t.nextLine(t.queBack)], 'd');
  EXPECT_EQ(t.buffer[t.prevLines(t.queFront, 1)], 'e');
  EXPECT_EQ(t.buffer[t.prevLines(t.queFront, 2)], 'd');
  // Asking for more lines back than the queue holds stops at queBack.
  EXPECT_EQ(t.prevLines(t.queFront, 9), t.queBack);
}

// storeChar returns how many whole lines it removed to make room. So the lines fed in, minus that
// sum, must match the lines still queued.
TEST_F(TvTest, TerminalStoreCharNeverOverflows) {
  TTerminal t(TRect(0, 0, 10, 4), nullptr, nullptr, 32);
  int dropped = 0, lines = 1;
  for (int i = 0; i < 1000; ++i) {
    // Every seventh character (i % 7 == 6) is a line end.
    char c = (i % 7 == 6) ? '\n' : static_cast<char>('a' + i % 26);
    if (c == '\n') ++lines;
    dropped += t.storeChar(c);
    ASSERT_LT(t.queFront, 32);
    ASSERT_LT(t.queBack, 32);
    // After each store front and back still differ, so the queue is never left empty.
    ASSERT_NE(t.queFront, t.queBack);
  }
  EXPECT_EQ(static_cast<int>(queueLines(&t).size()), lines - dropped);
  // one endless line: single characters are dropped, never the queue emptied
  TTerminal u(TRect(0, 0, 10, 4), nullptr, nullptr, 8);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(u.storeChar('x'), 0);
  EXPECT_EQ(queueLines(&u), (std::vector<std::string>{"xxxxxxx"}));
}

TEST_F(TvTest, TerminalSurvivesGrowingWindow) {
  auto *w = new TWindow(TRect(0, 0, 20, 6), "T", 0);
  auto *t = new TTerminal(TRect(1, 1, 19, 5), nullptr, nullptr, 64);
  w->insert(t);
  TProgram::deskTop->insert(w);
  otstream out(t);
  for (int i = 0; i < 50; ++i) out << "line " << i << "\n";
  out.flush();
  w->zoom();   // a larger view than the queue can fill
  for (int i = 0; i < 50; ++i) out << "more " << i << "\n";
  out.flush();
  EXPECT_TRUE(test::contains("more 49"));
  // Each finished line takes at least its newline byte in the 64-byte queue, so the walk cannot
  // yield more than 64 entries.
  EXPECT_LE(queueLines(t).size(), 64u);
  TObject::destroy(w);
}

// "one\ntwo\nthree" is 13 bytes. A size of 14 gives 13 bytes of room, so everything fits. A size
// of 10 gives 9 bytes, which is exactly "two\nthree". A size of 8 gives 7, so only "three" (5
// bytes) is kept. In the last case 6 bytes keep the last 5 characters, and because there is no
// line end, no line counts as dropped.
TEST_F(TvTest, TerminalQueueResizeKeepsTheNewestWholeLines) {
  struct Case {
    const char *text;
    ushort size;
    std::vector<std::string> kept;
    int dropped;
  } cases[] = {
      {"one\ntwo\nthree", 100, {"one", "two", "three"}, 0},     // all fits
      {"one\ntwo\nthree", 14, {"one", "two", "three"}, 0},     // exactly: 13 bytes of room
      {"one\ntwo\nthree", 10, {"two", "three"}, 1},
      {"one\ntwo\nthree", 8, {"three"}, 2},                     // whole lines go, not a part of "two"
      {"abcdefghijklmnop", 6, {"lmnop"}, 0},                    // one line longer than the room
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    TTerminal t(TRect(0, 0, 10, 4), nullptr, nullptr, 64);
    for (const char *p = c.text; *p; ++p) t.storeChar(*p);
    // resizeQueue returns the number of whole lines it discarded.
    EXPECT_EQ(t.resizeQueue(c.size), c.dropped);
    EXPECT_EQ(t.bufSize, c.size);
    EXPECT_EQ(queueLines(&t), c.kept);
    EXPECT_TRUE(t.canInsert(0));
  }
}
