// The terminal key decoder and the event wait.
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include "tv/keydecode.h"
#include "tv/screen.h"
#include "tv_fixture.h"

using namespace tv;

// Each byte string must be used whole and decode to exactly one key-down event. The same key can
// come from several encodings: "\x1bOP", "\x1b[11~" and "\x1b[[A" are all F1. In "1;N", N=2 adds
// Shift, 3 adds Alt and 5 adds Ctrl. An ESC prefix gives Alt, and "x" and "X" both decode to
// kbAltX. Letters keep the character in the low byte, and "a" and "A" share the high byte 0x1E.
TEST(KeyDecoder, Sequences) {
  struct Case {
    const char *bytes;
    ushort keyCode;
    ushort shift;
  } cases[] = {
      {"a", 0x1E61, 0},           {"A", 0x1E41, 0},          {"\r", kbEnter, 0},
      {"\t", kbTab, 0},           {"\x7f", kbBack, 0},       {"\x08", kbBack, 0},
      {"\x01", kbCtrlA, 0},       {"\x1a", kbCtrlZ, 0},      {"\x1b[Z", kbShiftTab, kbShift},
      {"\x1bOP", kbF1, 0},        {"\x1bOS", kbF4, 0},       {"\x1b[15~", kbF5, 0},
      {"\x1b[21~", kbF10, 0},     {"\x1b[23~", kbF11, 0},    {"\x1b[24~", kbF12, 0},
      {"\x1b[11~", kbF1, 0},      {"\x1b[[A", kbF1, 0},      {"\x1b[1;3P", kbAltF1, kbAltShift},
      {"\x1b[1;3S", kbAltF4, kbAltShift}, {"\x1b[15;3~", kbAltF5, kbAltShift},
      {"\x1b[17;3~", kbAltF6, kbAltShift}, {"\x1b\x1bOP", kbAltF1, kbAltShift},
      {"\x1b[15;5~", kbCtrlF5, kbCtrlShift}, {"\x1b[1;2P", kbShiftF1, kbShift},
      {"\x1bx", kbAltX, kbAltShift}, {"\x1bX", kbAltX, kbAltShift}, {"\x1b" "c", kbAltC, kbAltShift},
      {"\x1b" "1", kbAlt1, kbAltShift},
      {"\x1b[A", kbUp, 0},        {"\x1bOB", kbDown, 0},     {"\x1b[C", kbRight, 0},
      {"\x1b[D", kbLeft, 0},      {"\x1b[H", kbHome, 0},     {"\x1b[F", kbEnd, 0},
      {"\x1b[1~", kbHome, 0},     {"\x1b[4~", kbEnd, 0},     {"\x1b[5~", kbPgUp, 0},
      {"\x1b[6~", kbPgDn, 0},     {"\x1b[2~", kbIns, 0},     {"\x1b[3~", kbDel, 0},
      {"\x1b[2;2~", kbShiftIns, kbShift}, {"\x1b[3;2~", kbShiftDel, kbShift},
      {"\x1b[2;5~", kbCtrlIns, kbCtrlShift}, {"\x1b[3;5~", kbCtrlDel, kbCtrlShift},
      {"\x1b[1;5D", kbCtrlLeft, kbCtrlShift}, {"\x1b[1;5C", kbCtrlRight, kbCtrlShift},
      {"\x1b[1;5H", kbCtrlHome, kbCtrlShift}, {"\x1b[1;5F", kbCtrlEnd, kbCtrlShift},
      {"\x1b[5;5~", kbCtrlPgUp, kbCtrlShift}, {"\x1b[6;5~", kbCtrlPgDn, kbCtrlShift},
      {"\x1b[1;2A", kbUp, kbShift}, {"\xc3\xa9", 0x82, 0},   // é is 0x82 in code page 437
  };
  for (auto &c : cases) {
    TEvent ev;
    std::string bytes(c.bytes);
    // false means more bytes may still arrive. substr(1) drops the ESC so that failure messages
    // print readably.
    DecodeResult r = decodeInput(bytes, ev, false);
    EXPECT_EQ(r.status, DecodeStatus::complete) << bytes.substr(1);
    EXPECT_EQ(r.used, bytes.size()) << bytes.substr(1);
    EXPECT_EQ(ev.what, evKeyDown);
    EXPECT_EQ(ev.keyDown.keyCode, c.keyCode) << std::hex << "seq " << bytes.substr(1);
    EXPECT_EQ(ev.keyDown.controlKeyState, c.shift) << bytes.substr(1);
  }
}

// A lone ESC or a cut-off sequence counts as incomplete while more input may come. With true, no
// more is expected, and the lone ESC becomes the Esc key.
TEST(KeyDecoder, EscapeIsWaitedForThenTaken) {
  TEvent ev;
  EXPECT_EQ(decodeInput("\x1b", ev, false).status, DecodeStatus::incomplete);
  EXPECT_EQ(decodeInput("\x1b[1;", ev, false).status, DecodeStatus::incomplete);
  DecodeResult r = decodeInput("\x1b", ev, true);
  EXPECT_EQ(r.status, DecodeStatus::complete);
  EXPECT_EQ(ev.keyDown.keyCode, kbEsc);
  // two keys in one read: the first is decoded, the rest left
  r = decodeInput("\x1b[Aq", ev, false);
  EXPECT_EQ(r.used, 3u);
  EXPECT_EQ(ev.keyDown.keyCode, kbUp);
  // unknown sequences are skipped whole
  r = decodeInput("\x1b[99~x", ev, false);
  EXPECT_EQ(r.status, DecodeStatus::unknown);
  EXPECT_EQ(r.used, 5u);
}

// In "\x1b[<b;x;yM" reports, 1-based positions become 0-based (10;5 gives 9,4). A final 'm' is a
// release, b=2 is the right button and b=32 is motion with the left button. In "\x1b[M" reports
// each of the three bytes is offset by 32: ' ' (32) is the left button, '!' (33) is position 1,
// which becomes 0, and '#' (35) is a release.
TEST(KeyDecoder, MouseReports) {
  struct Case {
    const char *bytes;
    ushort what;
    int x, y;
    uchar buttons;
  } cases[] = {
      {"\x1b[<0;10;5M", evMouseDown, 9, 4, mbLeftButton},
      {"\x1b[<0;10;5m", evMouseUp, 9, 4, 0},
      {"\x1b[<2;1;1M", evMouseDown, 0, 0, mbRightButton},
      {"\x1b[<32;12;6M", evMouseMove, 11, 5, mbLeftButton},
      {"\x1b[M !!", evMouseDown, 0, 0, mbLeftButton},
      {"\x1b[M#!!", evMouseUp, 0, 0, 0},
  };
  for (auto &c : cases) {
    TEvent ev;
    DecodeResult r = decodeInput(c.bytes, ev, false);
    EXPECT_EQ(r.status, DecodeStatus::complete) << c.bytes + 1;
    EXPECT_EQ(ev.what, c.what) << c.bytes + 1;
    EXPECT_EQ(ev.mouse.where, (TPoint{c.x, c.y})) << c.bytes + 1;
    EXPECT_EQ(ev.mouse.buttons, c.buttons) << c.bytes + 1;
  }
}

// waitReadable takes the terminal descriptor, the watched descriptors and a time-out in
// milliseconds, where -1 means no limit. It reports which kind became readable. The lower bounds
// of 190 and 90 ms leave room for timer granularity.
TEST(EventWait, WatchedDescriptorWakesPromptlyOtherwiseBlocks) {
  int in[2], watched[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(watched), 0);
  using clock = std::chrono::steady_clock;
  // nothing readable: the wait runs to its time-out
  auto t0 = clock::now();
  EXPECT_EQ(waitReadable(in[0], {watched[0]}, 200), WaitResult::timeout);
  EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(190));
  // a byte arriving later on the watched descriptor ends an unlimited wait at once
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char c = 'x';
    EXPECT_EQ(::write(watched[1], &c, 1), 1);
  });
  t0 = clock::now();
  EXPECT_EQ(waitReadable(in[0], {watched[0]}, -1), WaitResult::watched);
  EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(1000));
  writer.join();
  // terminal input is reported as such
  char c = 'k';
  ASSERT_EQ(::write(in[1], &c, 1), 1);
  EXPECT_EQ(waitReadable(in[0], {}, -1), WaitResult::input);
  // a closed descriptor that was never removed does not make the wait spin
  ::close(watched[0]);
  ::close(watched[1]);
  char d;
  ASSERT_EQ(::read(in[0], &d, 1), 1);
  t0 = clock::now();
  EXPECT_EQ(waitReadable(in[0], {watched[0]}, 100), WaitResult::timeout);
  EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(90));
  ::close(in[0]);
  ::close(in[1]);
}

TEST_F(TvTest, WatchedDescriptorReturnsNothingEventToTheApplication) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // With the descriptor watched, getEvent returns evNothing when it has data, without reading it.
  // The application then reads it itself. The descriptor is removed before it is closed.
  TProgram::addWatchFd(p[0]);
  char c = 'x';
  ASSERT_EQ(::write(p[1], &c, 1), 1);
  // the application reads the descriptor when it gets evNothing
  int reads = 0;
  TEvent ev;
  app->getEvent(ev);
  EXPECT_EQ(ev.what, evNothing);
  EXPECT_FALSE(test::queueRanDry());   // not a dry queue: the descriptor had data
  char d;
  if (::read(p[0], &d, 1) == 1) ++reads;
  EXPECT_EQ(reads, 1);
  TProgram::removeWatchFd(p[0]);
  ::close(p[0]);
  ::close(p[1]);
}
