// The monitor terminal's formatting and its queue, without a screen.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "monitor/terminal_view.h"
#include "shell/globals.h"

namespace {

// The terminal's lines as its queue holds them, oldest first.
std::vector<std::string> Lines(TMyTerminal &t) {
  // Walks the ring from queBack to queFront, wrapping through bufInc, and splits at '\n'. It
  // starts with one empty line, so an empty queue gives {""} and a trailing '\n' gives a trailing
  // empty line.
  std::vector<std::string> lines(1);
  for (ushort p = t.queBack; p != t.queFront; t.bufInc(p)) {
    if (t.buffer[p] == '\n')
      lines.emplace_back();
    else
      lines.back() += t.buffer[p];
  }
  return lines;
}

struct FormatCase {
  const char *name;
  uint16_t format;
  std::string bytes;
  int width, height;
  std::vector<std::string> lines;
  TPoint cursor;
};

class TerminalFormat : public ::testing::TestWithParam<FormatCase> {
protected:
  // RS232MonStatus is global, so each case resets it so that it does not leak into later tests.
  void TearDown() override { RS232MonStatus = 0; }
};

TEST_P(TerminalFormat, ShowsBytes) {
  const FormatCase &c = GetParam();
  // Bit 0 is set together with the case's format bits before the terminal is built.
  RS232MonStatus = static_cast<uint16_t>(1 | c.format);
  TMyTerminal t(TRect(0, 0, c.width, c.height));
  for (char b : c.bytes) t.Insert(static_cast<uint8_t>(b));
  EXPECT_EQ(Lines(t), c.lines);
  // limit.y must equal the number of lines in the queue.
  EXPECT_EQ(t.limit.y, static_cast<int>(c.lines.size()));
  EXPECT_EQ(t.cursor, c.cursor);
}

std::string HighBytes() {
  std::string s;
  // This gives 128 bytes; with '<' and '>' the line is 130 characters, which fits a width of 200
  // and leaves the cursor at x 130.
  for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
  return s;
}

// In hex, each byte is two digits and a space, and CR ends the line after its digits.
// HexWrapsInsideAByte shows that "41 42 43 " wraps at width 4 as "41 4", "2 43", " ", even in the
// middle of a byte. ExactWidthThenCrLf shows that filling the width already ends the line, so CR
// and LF add two more lines. Once the height is reached, the oldest line is dropped.
const FormatCase kFormatCases[] = {
    {"NormalCrLfTwoBreaks", kFormatNormal, "ab\r\ncd", 20, 5, {"ab", "", "cd"}, {2, 2}},
    {"NormalLoneLf", kFormatNormal, "ab\ncd", 20, 5, {"ab", "cd"}, {2, 1}},
    {"NormalNulIgnored", kFormatNormal, std::string("a\0b", 3), 20, 5, {"ab"}, {2, 0}},
    {"NormalControlBytesAsThemselves", kFormatNormal, "\x1b\x07\x7f", 20, 5, {"\x1b\x07\x7f"}, {3, 0}},
    {"NormalHighBytesInBurst", kFormatNormal, "<" + HighBytes() + ">", 200, 5,
     {"<" + HighBytes() + ">"}, {130, 0}},
    {"HexCrEndsLine", kFormatHex, "A\r\n", 20, 5, {"41 0D", "0A "}, {3, 1}},
    {"HexUpperCaseZeroPadded", kFormatHex, "\x0b\xe9\xff", 20, 5, {"0B E9 FF "}, {9, 0}},
    {"HexNulShown", kFormatHex, std::string("\0", 1), 20, 5, {"00 "}, {3, 0}},
    {"AsciiEscAndHighByte", kFormatAscii, "\x1b\xe9", 20, 5, {"<ESC>\xe9"}, {6, 0}},
    {"AsciiCrBreaksLfDoesNot", kFormatAscii, "a\r\nb", 20, 5, {"a<CR>", "<LF>b"}, {5, 1}},
    {"AsciiNulNamed", kFormatAscii, std::string("\0x", 2), 20, 5, {"<NUL>x"}, {6, 0}},
    {"AsciiDelAndHighBytesAsThemselves", kFormatAscii, "\x7f\x80\xa0", 20, 5, {"\x7f\x80\xa0"}, {3, 0}},
    {"WrapsAtViewWidth", kFormatNormal, "abcdefgh", 3, 5, {"abc", "def", "gh"}, {2, 2}},
    {"ExactWidthThenCrLf", kFormatNormal, "abc\r\n", 3, 5, {"abc", "", "", ""}, {0, 3}},
    {"HexWrapsInsideAByte", kFormatHex, "ABC", 4, 5, {"41 4", "2 43", " "}, {1, 2}},
    {"OldestLinePushedOut", kFormatNormal, "1\n2\n3\n4\n5", 10, 3, {"3", "4", "5"}, {1, 2}},
    {"FullViewNewLineEmpty", kFormatNormal, "1\n2\n3\n", 10, 3, {"2", "3", ""}, {0, 2}},
    {"WrappedLinesPushOutToo", kFormatNormal, "abcdefghij", 2, 3, {"gh", "ij", ""}, {0, 2}},
    {"OneLineView", kFormatNormal, "ab\ncd", 10, 1, {"cd"}, {2, 0}},
};

INSTANTIATE_TEST_SUITE_P(Monitor, TerminalFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MonitorConvAscii, ControlNamesAndPlainCharacters) {
  const char *expected[32] = {"<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
                              "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
                              "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
                              "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
  char text[6];
  for (int c = 0; c < 32; ++c) {
    // The buffer of 6 holds the longest name, such as "<NUL>", plus its terminator. Bytes from 32
    // up, including DEL and high bytes, come back as the single character.
    ConvAscii(static_cast<uint8_t>(c), text);
    EXPECT_STREQ(text, expected[c]) << c;
  }
  for (int c = 32; c < 256; ++c) {
    ConvAscii(static_cast<uint8_t>(c), text);
    EXPECT_EQ(std::string(text), std::string(1, static_cast<char>(c))) << c;
  }
}

TEST(MonitorTerminal, ClearPutsNextByteTopLeft) {
  RS232MonStatus = 1;
  TMyTerminal t(TRect(0, 0, 10, 4));
  for (char b : std::string("one\r\ntwo\r\nthree")) t.Insert(static_cast<uint8_t>(b));
  // Clearing empties the queue and sends the cursor home, so the next byte lands in the top-left
  // corner.
  t.ClearTerminal();
  EXPECT_EQ(Lines(t), std::vector<std::string>{""});
  EXPECT_EQ(t.cursor, (TPoint{0, 0}));
  t.Insert('X');
  EXPECT_EQ(Lines(t), std::vector<std::string>{"X"});
  EXPECT_EQ(t.cursor, (TPoint{1, 0}));
  EXPECT_EQ(t.growMode, gfGrowHiX | gfGrowHiY);
  RS232MonStatus = 0;
}

TEST(MonitorTerminal, QueueIsTheClassicSize) {
  TMyTerminal t(TRect(0, 0, 78, 21));
  // A 78 x 21 view gets a queue of 4080 bytes.
  EXPECT_EQ(t.bufSize, 4080);
}

// The capacity rule for every view size, and a queue that stays inside its
// bounds even when the view is larger than the queue was sized for.
TEST(MonitorTerminal, CapacityHoldsForAnySize) {
  // A fixed seed keeps the input reproducible. About one byte in four is CR, and 60000 bytes wrap
  // the queue many times over at every size.
  std::mt19937 rng(7);
  const TPoint sizes[] = {{78, 46}, {78, 21}, {1, 1}, {5, 200}, {300, 100}, {4100, 3}};
  for (uint16_t format : {kFormatNormal, kFormatHex, kFormatAscii}) {
    RS232MonStatus = static_cast<uint16_t>(1 | format);
    for (TPoint s : sizes) {
      TMyTerminal t(TRect(0, 0, s.x, s.y));
      for (int i = 0; i < 60000; ++i) {
        uint8_t b = static_cast<uint8_t>(rng() % 4 == 0 ? '\r' : rng());
        t.Insert(b);
      }
      std::vector<std::string> lines = Lines(t);
      EXPECT_EQ(t.limit.y, static_cast<int>(lines.size())) << s.x << "x" << s.y;
      EXPECT_LE(static_cast<int>(lines.size()), s.y) << s.x << "x" << s.y;
      for (const std::string &l : lines) EXPECT_LE(static_cast<int>(l.size()), s.x);
      // After any amount of input there is still room for one more byte, and the cursor sits at
      // the end of the last line.
      EXPECT_TRUE(t.canInsert(0));
      EXPECT_EQ(t.cursor.y, t.limit.y - 1);
      EXPECT_EQ(t.cursor.x, static_cast<int>(lines.back().size()));
    }
  }
  RS232MonStatus = 0;
}

TEST(MonitorTerminal, QueueSizeFollowsTheView) {
  struct Case {
    int w, h;
    int queue;
  } cases[] = {{78, 46, 4080}, {1, 1, 4080}, {198, 56, 199 * 56 + 1}, {300, 100, 301 * 100 + 1},
               {1000, 100, 0xFFFF}};
  for (const Case &c : cases) EXPECT_EQ(MonitorQueueSize(c.w, c.h), c.queue) << c.w << "x" << c.h;
}

// A window grown beyond 80 x 50 (a zoomed monitor on a large terminal) keeps
// what it shows and is then filled to its last row.
TEST(MonitorTerminal, GrownViewKeepsItsTextAndFillsWhole) {
  const TPoint sizes[] = {{198, 56}, {300, 100}};
  for (TPoint s : sizes) {
    RS232MonStatus = 1;
    TMyTerminal t(TRect(0, 0, 78, 21));
    for (char b : std::string("first\nsecond")) t.Insert(static_cast<uint8_t>(b));
    // Growing the view resizes the queue to MonitorQueueSize of the new size and keeps both lines
    // and the cursor after "second".
    t.changeBounds(TRect(0, 0, s.x, s.y));
    EXPECT_EQ(t.bufSize, MonitorQueueSize(s.x, s.y));
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(t.cursor, (TPoint{6, 1}));
    t.Insert('\n');
    // Writing s.y + 5 full-width lines, with the view wrapping them itself, must end with exactly
    // s.y lines: all full except an empty last line where the cursor waits.
    for (int line = 0; line < s.y + 5; ++line)
      for (int i = 0; i < s.x; ++i) t.Insert(static_cast<uint8_t>('a' + line % 26));  // wraps by itself
    std::vector<std::string> lines = Lines(t);
    ASSERT_EQ(static_cast<int>(lines.size()), s.y) << s.x << "x" << s.y;
    for (int i = 0; i + 1 < s.y; ++i) EXPECT_EQ(static_cast<int>(lines[i].size()), s.x) << i;
    EXPECT_EQ(lines.back(), "");
  }
  RS232MonStatus = 0;
}

TEST(MonitorTerminal, ShrinkingKeepsTheNewestLines) {
  RS232MonStatus = 1;
  TMyTerminal t(TRect(0, 0, 10, 5));
  for (char b : std::string("1\n2\n3\n4\n5")) t.Insert(static_cast<uint8_t>(b));
  // Shrinking to two rows keeps the newest lines "4" and "5". The next '\n' then pushes out "4".
  t.changeBounds(TRect(0, 0, 10, 2));
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"4", "5"}));
  EXPECT_EQ(t.cursor, (TPoint{1, 1}));
  t.Insert('\n');
  EXPECT_EQ(Lines(t), (std::vector<std::string>{"5", ""}));
  RS232MonStatus = 0;
}

}  // namespace
