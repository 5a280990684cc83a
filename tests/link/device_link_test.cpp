// Reply rules of the device link against a scripted device on a
// pseudo-terminal: menu reply slots, the long reply, acknowledgements, the
// flash type query, and a port that failed or went away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/maintenance.h"
#include "link_fixture.h"
#include "pty_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a string into bytes, for replies written as text.
Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A device that waits for one frame of `frame_size` bytes, records it, waits
// `delay_ms` and sends `reply`.
class Device {
public:
  // The thread fills `heard` and `sent_at` through `this`. `sent_at` is taken just before the
  // reply goes out, so time-out tests measure from the reply and not from the frame.
  Device(PtyPeer &peer, size_t frame_size, Bytes reply, int delay_ms = 0)
      : thread_([&peer, frame_size, reply, delay_ms, this] {
          heard = peer.receive(frame_size, 3000);
          if (delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
          sent_at = NowMs();
          peer.send(reply);
        }) {}
  // Joining in the destructor stops the thread from outliving the peer and the locals its lambda
  // refers to.
  ~Device() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  Bytes heard;
  int64_t sent_at = 0;

private:
  std::thread thread_;
};

// Opens the device link in BCR mode at 9600 on a fresh pseudo-terminal before each test.
class DeviceLinkTest : public LinkTest {
protected:
  void SetUp() override {
    LinkTest::SetUp();
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(Open(peer.path(), BCR, 9600), 0);
  }
  PtyPeer peer;
};

// One slot: its line up to the NUL, at most the slot's 50 characters (the NUL
// after a 49-character line is the next slot's first byte).
std::string Slot(const char *lines, int i) {
  const char *slot = lines + i * MENU_LINE_STRIDE;
  return std::string(slot, strnlen(slot, MENU_LINE_STRIDE));
}

// Each case sends a stale line before the command, fills the area with '#' and checks the four
// 50-byte slots. A failure gives result 1, one beep and a no-response message.
TEST_F(DeviceLinkTest, MenuReplySlots) {
  const std::string l49(49, 'a');
  const std::string l50(50, 'b');
  struct Case {
    const char *name;
    std::string reply;
    int result;
    std::vector<std::string> slots;
  } cases[] = {
      {"two lines", "ROM 1\rEXT 2\r", 0, {"ROM 1\n", "EXT 2\n", "\n", "\n"}},
      {"LF ends a line too", "A\nB\r\n", 0, {"A\n", "B\n", "\n", "\n"}},
      {"49 characters and CR fill one slot", l49 + "\rB\r", 0, {l49 + "\n", "B\n", "\n", "\n"}},
      {"a 50th character ends the reply", "A\r" + l50 + "C\r", 0, {"A\n", "\n", "\n", "\n"}},
      {"four lines at most", "1\r2\r3\r4\r5\r", 0, {"1\n", "2\n", "3\n", "4\n"}},
      {"a line without CR is not a line", "half", 1, {}},
      {"50 characters and no line", l50, 1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    peer.send("stale\r");  // before the command: never part of the reply
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char lines[MENU_REPLY_SIZE];
    // The '#' fill marks bytes the call did not write.
    std::memset(lines, '#', sizeof lines);
    int beeps_before = errorBeeps();
    int result;
    {
      Device device(peer, 4, B(c.reply));
      result = GetMenuResponse("Z1", lines);
      device.join();
      EXPECT_EQ(device.heard, (Bytes{0x1B, 'Z', '1', 0x0D}));
    }
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      // On success, each slot holds its line ending in "\n", whether the line ended in CR or LF,
      // and a slot with no line holds just "\n". A line of 50 characters or more ends the reply,
      // leaving the slots from there on as "\n".
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Slot(lines, i), c.slots[i]) << "slot " << i;
      EXPECT_EQ(errorBeeps(), beeps_before);
    } else {
      EXPECT_EQ(lastMessage(), "Device does not respond");
      EXPECT_EQ(errorBeeps(), beeps_before + 1);
    }
    // Clears both sides of the line so that leftovers from one case cannot reach the next.
    peer.drain();
    ClearRXBuffer(port);
  }
}

// A 49-character fourth line plus "\n" fills bytes 150 to 199, so its NUL lands at index 200.
// Index 201 staying '#' shows that the writes stop there.
TEST_F(DeviceLinkTest, FourthLineOf49LeavesItsNulBeyondTheSlots) {
  const std::string l49(49, 'z');
  char lines[MENU_REPLY_SIZE + 1];
  std::memset(lines, '#', sizeof lines);
  Device device(peer, 4, B("1\r2\r3\r" + l49 + "\r"));
  ASSERT_EQ(GetMenuResponse("ZY", lines), 0);
  EXPECT_EQ(Slot(lines, 3), l49 + "\n");
  EXPECT_EQ(lines[200], '\0');
  EXPECT_EQ(lines[201], '#') << "the reply area is 201 bytes";
}

// The long reply is stored with each CR turned into LF followed by a NUL, up to 936 bytes. The
// area has 8 spare '#' bytes, so a write past the limit would show.
TEST_F(DeviceLinkTest, LongReply) {
  struct Case {
    const char *name;
    std::string reply;
    std::string expected;  // the area's start
    size_t stored;         // bytes written
  } cases[] = {
      {"CR stored as LF and a NUL after it", "AB\rC", std::string("AB\n\0C", 5), 5},
      {"fills 936 at most", std::string(1000, 'x'), std::string(936, 'x'), 936},
      {"LF in the last position drops its NUL", std::string(935, 'y') + "\r", std::string(935, 'y') + "\n", 936},
      {"silent device leaves the area", "", "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> area(READER_SETTINGS_SIZE + 8, '#');
    {
      Device device(peer, 4, B(c.reply));
      EXPECT_EQ(ReaderSettings("*0", area.data()), 0);
      EXPECT_EQ(device.heard, (Bytes{0x1B, '*', '0', 0x0D}));
    }
    EXPECT_EQ(std::string(area.data(), c.stored), c.expected);
    // The byte right after the stored ones and the one at READER_SETTINGS_SIZE both stay '#', so
    // nothing past the stored part was written.
    EXPECT_EQ(area[c.stored], '#');
    EXPECT_EQ(area[READER_SETTINGS_SIZE], '#');
    peer.drain();
    ClearRXBuffer(port);
  }
  // Even the silent case returns 0 and never beeps.
  EXPECT_EQ(errorBeeps(), 0);
}

TEST_F(DeviceLinkTest, AcknowledgementAndOtherBytes) {
  // A 400 ms wait keeps the failing cases short.
  timeout = 400;
  struct Case {
    const char *name;
    Bytes reply;
    int result;
  } cases[] = {
      {"ACK", {0x06}, 0},
      {"noise, then ACK", {0xFF, 0x00, 0x15, 0x3F, 0x06}, 0},
      {"NAK only", {0x15}, 1},
      {"nothing", {}, 1},
  };
  // While waiting, every byte other than ACK (0x06) is skipped, NAK included, so only an ACK gives
  // 0. Each failure beeps once, which is why the beep count grows by the result.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int beeps_before = errorBeeps();
    // Clearing the message buffer's first byte lets a success show as an empty last message.
    staticbuffer[0] = '\0';
    Device device(peer, 6, c.reply);
    SendFrame(XltResetFrame());
    EXPECT_EQ(GetFeedback(), c.result);
    device.join();
    EXPECT_EQ(device.heard, (Bytes{0x1B, 'X', 'L', 'T', 0x0A, 0x0D}));
    EXPECT_EQ(errorBeeps(), beeps_before + c.result);
    EXPECT_EQ(lastMessage(), c.result ? "Device does not respond." : "");
  }
}

TEST_F(DeviceLinkTest, WaitRestartsFromAnyOtherByte) {
  // The real time-out, once: a NAK 600 ms after the frame, then silence; the
  // failure comes 5000 ms after the NAK, not after the frame.
  int64_t failed_at = 0;
  // The bell sink records the time of the first bell, taken as the moment the failure is reported.
  dos::set_bell_sink([&](unsigned) {
    if (!failed_at) failed_at = NowMs();
    ++bells_;
  });
  // The NAK goes out 600 ms after the six-byte erase frame, and `sent_at` marks that moment.
  Device device(peer, 6, {0x15}, 600);
  SendFrame(XltEraseSectorFrame(3));
  EXPECT_EQ(GetFeedback(), 1);
  device.join();
  EXPECT_GE(failed_at - device.sent_at, 5000);
  EXPECT_LT(failed_at - device.sent_at, 5300);
  EXPECT_EQ(lastMessage(), "Device does not respond.");
}

// For three-byte answers, the listed first-two-byte pairs give 2 and all other pairs give 1. Fewer
// than two bytes gives -1, one beep and a no-response message.
TEST_F(DeviceLinkTest, FlashTypeQuery) {
  timeout = 300;
  const Bytes query = {0x10, 0x02, 'M', 'Z', 'N', 0x05, 0x10, 0x03, 0x5D};
  struct Case {
    Bytes answer;
    int result;
    bool full_wait_for_third;
  } cases[] = {
      {{0xA4, 0x01, 0x00}, 2, false}, {{0xE2, 0x01, 0x00}, 2, false}, {{0xE2, 0x20, 0x00}, 2, false},
      {{0x20, 0x01, 0x00}, 1, false}, {{0xA4, 0x20, 0x00}, 1, false}, {{0x00, 0x00, 0x00}, 1, false},
      {{0xA4, 0x01}, 2, true},  // the missing third byte still costs its wait
      {{0xA4}, -1, true},       {{}, -1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    int beeps_before = errorBeeps();
    staticbuffer[0] = '\0';
    Device device(peer, query.size(), c.answer);
    auto t0 = NowMs();
    EXPECT_EQ(getflashtype(), c.result);
    auto took = NowMs() - t0;
    device.join();
    EXPECT_EQ(device.heard, query);
    if (c.result > 0) {
      // Only positive results are timed. The call returns before the 300 ms wait when all three
      // bytes come, and only after it when the third byte is missing.
      EXPECT_EQ(took >= timeout, c.full_wait_for_third) << took;
    }
    EXPECT_EQ(errorBeeps(), beeps_before + (c.result < 0 ? 1 : 0));
    EXPECT_EQ(lastMessage(), c.result < 0 ? "Device does not respond" : "");
  }
  // Pairs not listed select 16 KB blocks.
  EXPECT_EQ(FlashTypeOf(0xA4, 0x01), 2);
  EXPECT_EQ(FlashTypeOf(0xE2, 0x20), 2);
  EXPECT_EQ(FlashTypeOf(0xA4, 0x89), 1);
  EXPECT_EQ(FlashTypeOf(0xE2, 0x89), 1);
}

// An ACK already waiting before the reset must not count as its answer, so SendReset returns 1.
// The MZN reset frame still goes out in JVK mode.
TEST_F(DeviceLinkTest, ResetIgnoresAStaleAcknowledgement) {
  timeout = 300;
  download_mode = JVK;
  peer.send(Bytes{0x06});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(SendReset(), 1);
  EXPECT_EQ(peer.receive(9), (Bytes{0x10, 0x02, 'M', 'Z', 'N', 0x03, 0x10, 0x03, 0x5B}));
}

// In HHT mode, erasing a sector sends the prepare frame, pauses, then sends the erase frame for
// sector 0. Half of HHT_PAUSE_MS is the lower bound on the gap.
TEST_F(DeviceLinkTest, HhtEraseSectorPausesAfterThePrepareFrame) {
  download_mode = HHT;
  int64_t prepare_at = 0, erase_at = 0;
  Bytes prepare, erase;
  std::thread device([&] {
    prepare = peer.receive(6);
    prepare_at = NowMs();
    erase = peer.receive(6);
    erase_at = NowMs();
  });
  EraseSector(0, nullptr);
  device.join();
  EXPECT_EQ(prepare, (Bytes{0x1B, 'X', 'L', 'T', 0x0B, 0x0D}));
  EXPECT_EQ(erase, (Bytes{0x1B, 'X', 'L', 'T', 0x00, 0x0D}));
  EXPECT_GE(erase_at - prepare_at, HHT_PAUSE_MS / 2) << "frames sent back to back";
}

TEST_F(DeviceLinkTest, TextFrameAndMenuCommand) {
  // The form feed goes into the text as byte 0x0C, and the text ends with a NUL inside the frame.
  SendString("\fErasing");
  EXPECT_EQ(peer.receive(18), (Bytes{0x10, 0x02, 'M', 'Z', 'N', 0x02, 0x0C, 'E', 'r', 'a', 's', 'i', 'n', 'g',
                                     0x00, 0x10, 0x03, 0x13}));
  SendMenuCommand("//");
  EXPECT_EQ(peer.receive(4), (Bytes{0x1B, '/', '/', 0x0D}));
}

TEST_F(DeviceLinkTest, ReopeningWithoutClosingFirst) {
  // Opening again while a port is still open must still give a working port on the same line.
  EXPECT_EQ(OpenPort(), 0) << "the old port must let go of the line first";
  EXPECT_EQ(port->status, PORT_OK);
  SendMenuCommand("Z1");
  EXPECT_EQ(peer.receive(4), (Bytes{0x1B, 'Z', '1', 0x0D}));
}

// A failed open leaves a port object with a negative status. Each later exchange then fails with
// one beep, three in all, and the total time stays under the bound.
TEST_F(LinkTest, FailedOpenReportsAndLaterExchangesFailAtOnce) {
  EXPECT_EQ(Open("/nonexistent/ttyUSB9", BCR, 9600), 1);
  // The first line as always, then the device and why.
  EXPECT_EQ(lastMessage(), "Failed to open communication port.\n/nonexistent/ttyUSB9: No such file or directory");
  ASSERT_NE(port, nullptr);
  EXPECT_LT(port->status, 0);
  auto t0 = NowMs();
  SendFrame(XltResetFrame());
  EXPECT_EQ(GetFeedback(), 1);
  EXPECT_EQ(lastMessage(), "Device does not respond.");
  char lines[MENU_REPLY_SIZE];
  EXPECT_EQ(GetMenuResponse("Z1", lines), 1);
  EXPECT_EQ(getflashtype(), -1);
  EXPECT_EQ(errorBeeps(), 3);
  EXPECT_LT(NowMs() - t0, 3 * 1100 + 500) << "no wait for a port that is not there";

  // ClosePort sets port to null. GetFeedback still returns 1 after that, and a second ClosePort
  // with no port is accepted.
  ClosePort();
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(GetFeedback(), 1);  // no port at all is no crash either
  ClosePort();
}

// Each reason an open fails for, as the box gives it below its first line.
TEST_F(LinkTest, OpenFailureReasons) {
  // The three reasons come from a missing path, a plain temporary file that is not a tty, and a
  // pseudo-terminal already held open by another port.
  char file_template[] = "/tmp/link_plain_XXXXXX";
  int f = mkstemp(file_template);
  ASSERT_GE(f, 0);
  close(f);
  PtyPeer held;
  auto holder = PortOpenDevice(held.path(), 9600, 'N', 8, 1);
  ASSERT_EQ(holder->status, PORT_OK);
  struct Case {
    std::string device;
    std::string reason;
  } cases[] = {
      {"/nonexistent/ttyUSB9", "No such file or directory"},
      {file_template, "not a serial line"},
      {held.path(), "in use by another program"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(Open(c.device, BCR, 9600), 1);
    EXPECT_EQ(lastMessage(), "Failed to open communication port.\n" + c.device + ": " + c.reason);
    ClosePort();
  }
  unlink(file_template);
  // Where the user may not open the device (seen by an unprivileged user).
  SerialPort denied;
  // PortOpenReason is checked on a port set up by hand with PORT_OPEN_FAILED and EACCES, without
  // opening any device.
  denied.status = PORT_OPEN_FAILED;
  denied.open_error = EACCES;
  EXPECT_EQ(PortOpenReason(&denied),
            "Permission denied \xC4 add your user to the group that owns the device (often dialout)");
}

// The port is opened through a symlink so that the same path can later point at a second
// pseudo-terminal.
TEST_F(LinkTest, DeviceThatVanishesAndComesBack) {
  char dir_template[] = "/tmp/link_usb_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string link = std::string(dir_template) + "/ttyUSB0";
  auto first = std::make_unique<PtyPeer>();
  ASSERT_EQ(symlink(first->path().c_str(), link.c_str()), 0);
  ASSERT_EQ(Open(link, HHT, 9600), 0);
  // With a 5000 ms wait, the 300 ms bound shows that the failure comes from the hang-up and not
  // from the time-out.
  timeout = 5000;

  first.reset();  // pulled out
  unlink(link.c_str());
  int64_t failed_at = 0;
  dos::set_bell_sink([&](unsigned) {
    if (!failed_at) failed_at = NowMs();
    ++bells_;
  });
  auto t0 = NowMs();
  SendFrame(XltResetFrame());
  EXPECT_EQ(GetFeedback(), 1);
  EXPECT_LT(failed_at - t0, 300) << "a hung-up line fails at once";
  EXPECT_EQ(lastMessage(), "Device does not respond.");

  // Plugged in again: the next command reopens the port and works.
  PtyPeer second;
  // Linking the same path to a new pseudo-terminal lets the next frame reopen the port and get its
  // ACK.
  ASSERT_EQ(symlink(second.path().c_str(), link.c_str()), 0);
  {
    Device device(second, 6, {0x06});
    SendFrame(XltResetFrame());
    EXPECT_EQ(GetFeedback(), 0);
    device.join();
    EXPECT_EQ(device.heard, (Bytes{0x1B, 'X', 'L', 'T', 0x0A, 0x0D}));
  }
  ClosePort();
  unlink(link.c_str());
  rmdir(dir_template);
}

}  // namespace
