// The maintenance commands end to end against the device simulator: the
// frames that reach the device in order, the flash erased, the message shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devsim_process.h"
#include "link/frames.h"
#include "link/maintenance.h"
#include <thread>

#include "link_fixture.h"
#include "pty_peer.h"
#include "shell/operations.h"
#include "tv/keys.h"

namespace {

namespace fs = std::filesystem;

// Describes one device family: the download mode passed to Open, the kind name handed to the
// simulator, the line rate, and the flash geometry that Start and ErasedSectors use. The flash
// size divided by the sector size gives the sector count: 0x20000 / 0x4000 = 8 for BCR and HHT,
// 0x80000 / 0x10000 = 8 for JVK, and 0x80000 / 0x4000 = 32 for MZN.
struct Family {
  int16_t mode;
  const char *kind;
  int32_t rate;
  uint32_t flash_size;
  uint32_t sector_size;
};
const Family kBCR{BCR, "bcr", 9600, 0x20000, 0x4000};
const Family kHHT{HHT, "hht", 9600, 0x20000, 0x4000};
const Family kJVK{JVK, "jvk", 19200, 0x80000, 0x10000};
const Family kMZN{MZN, "mzn", 19200, 0x80000, 0x4000};

// Frames as the transcript shows them.
const std::string PREPARE = "1B584C540B0D";
const std::string RESET = "1B584C540A0D";
// Builds the erase frame as hex text: the fixed prefix, then n as two uppercase hex digits, then
// "0D". For example, Erase(0x12) gives "1B584C54120D". Only n from 0 to 255 fits in the two
// digits.
std::string Erase(int n) {
  const char *hex = "0123456789ABCDEF";
  return std::string("1B584C54") + hex[n >> 4] + hex[n & 15] + "0D";
}
// The check byte is the XOR of every framed byte, block included. For n = 0 the 0x10 pair cancels
// and 0x02 ^ 0x01 ^ 0x03 is 0, so check is 0x4D ^ 0x5A ^ 0x4E = 0x59, giving "10024D5A4E01001003"
// + "59". For n = 1 it is 0x58.
std::string MznErase(int n) {
  uint8_t b = static_cast<uint8_t>(n);
  uint8_t check = 0x10 ^ 0x02 ^ 'M' ^ 'Z' ^ 'N' ^ 0x01 ^ b ^ 0x10 ^ 0x03;
  char text[64];
  std::snprintf(text, sizeof text, "10024D5A4E01%02X1003%02X", b, check);
  return text;
}
const std::string MZN_RESET = "10024D5A4E0310035B";
const std::string Z1 = "1B5A310D";
const std::string ZY = "1B5A590D";

// A fixed clock, installed through SetDateTimeSource, so the time frames expected below are the
// same on every run.
FrameDateTime Sixteenth() { return {2026, 3, 16, 16, 5, 9}; }

class MaintenanceTest : public LinkTest {
protected:
  // Removes the fixed clock before the fixture tears down, so a test that installed Sixteenth
  // cannot leak it into the next test.
  void TearDown() override {
    SetDateTimeSource(nullptr);
    LinkTest::TearDown();
  }

  // Starts the simulator with its flash filled with zeros, and opens the port.
  void Start(const Family &f, std::vector<std::string> args = {}) {
    family_ = f;
    // The process id in the name keeps test binaries that run at the same time from sharing one
    // preload file.
    preload_ = fs::temp_directory_path() / ("link_preload_" + std::to_string(getpid()) + ".bin");
    {
      std::ofstream out(preload_, std::ios::binary);
      // The flash is zero-filled rather than left blank so that ErasedSectors can only find 0xFF
      // sectors that a command actually erased.
      std::vector<char> zeros(f.flash_size, 0);
      out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    // The preload option goes first, and the case's own options such as "--no-ack" or
    // "--silent-from" follow it.
    args.insert(args.begin(), {"--flash-preload", preload_.string()});
    sim_ = std::make_unique<DevsimProcess>(f.kind, args);
    ASSERT_TRUE(sim_->started()) << sim_->error();
    ASSERT_EQ(Open(sim_->path(), f.mode, f.rate), 0);
    // Set after Open. It shortens the fixture's 5000 so that cases with a silent device fail
    // quickly.
    timeout = 1000;
  }

  // Ends the simulator; the frames it heard, in order.
  std::vector<std::string> Stop() {
    // The port is closed before the simulator stops, so the transcript holds everything the port
    // sent.
    ClosePort();
    sim_->stop();
    fs::remove(preload_);
    std::vector<std::string> frames;
    for (const auto &line : sim_->transcriptLines())
      if (line.rfind("H> ", 0) == 0) frames.push_back(line.substr(3));
    return frames;
  }

  // Sectors of the flash that are erased (all 0xFF) after Stop().
  std::vector<int> ErasedSectors() const {
    std::vector<uint8_t> flash = sim_->flash();
    // Checks that the simulator reports the whole flash, so that no sector beyond what it returns
    // is silently skipped.
    EXPECT_EQ(flash.size(), family_.flash_size);
    std::vector<int> erased;
    for (uint32_t s = 0; s * family_.sector_size < flash.size(); ++s) {
      bool all = true;
      // A sector counts as erased only if every byte is 0xFF. The inner loop stops at the first
      // byte that is not 0xFF.
      for (uint32_t i = 0; i < family_.sector_size && all; ++i) all = flash[s * family_.sector_size + i] == 0xFF;
      if (all) erased.push_back(static_cast<int>(s));
    }
    return erased;
  }

  Family family_{};
  fs::path preload_;
  std::unique_ptr<DevsimProcess> sim_;
};

using Frames = std::vector<std::string>;
using Sectors = std::vector<int>;

// For BCR, the TKL program lives in sectors 5 and 6, and the reset follows the last erase.
TEST_F(MaintenanceTest, EraseTklProgramBcr) {
  Start(kBCR);
  EraseTKLProg();
  EXPECT_EQ(lastMessage(), "TKL program erased");
  EXPECT_EQ(Stop(), (Frames{Erase(5), Erase(6), RESET}));
  EXPECT_EQ(ErasedSectors(), (Sectors{5, 6}));
}

TEST_F(MaintenanceTest, EraseTklProgramHhtPreparesEachSector) {
  Start(kHHT);
  auto t0 = NowMs();
  EraseTKLProg();
  // HHT sends a prepare frame before each of its four sectors, so the command takes at least four
  // pauses.
  EXPECT_GE(NowMs() - t0, 4 * HHT_PAUSE_MS);
  EXPECT_EQ(lastMessage(), "TKL program erased");
  EXPECT_EQ(Stop(), (Frames{PREPARE, Erase(4), PREPARE, Erase(5), PREPARE, Erase(6), PREPARE, Erase(7), RESET}));
  EXPECT_EQ(ErasedSectors(), (Sectors{4, 5, 6, 7}));
}

TEST_F(MaintenanceTest, EraseSeriesStopsAtTheMissingAcknowledgementAndStillResets) {
  // The simulator withholds the first acknowledgement. The series stops after sector 5 but still
  // sends the reset.
  Start(kBCR, {"--no-ack", "1"});
  EraseTKLProg();
  EXPECT_EQ(lastMessage(), "Device does not respond.");
  EXPECT_EQ(errorBeeps(), 1);
  // Sector 5 took effect but was not acknowledged; 6 is never sent.
  EXPECT_EQ(Stop(), (Frames{Erase(5), RESET}));
  EXPECT_EQ(ErasedSectors(), (Sectors{5}));
}

TEST_F(MaintenanceTest, EraseTklDataBcr) {
  Start(kBCR);
  EraseTKLData();
  EXPECT_EQ(lastMessage(), "TKL data erased");
  EXPECT_EQ(Stop(), (Frames{Erase(7), RESET}));
  EXPECT_EQ(ErasedSectors(), (Sectors{7}));
}

// HHT offers no TKL data erase, so the command only shows a message and the line stays untouched.
TEST_F(MaintenanceTest, CommandsAFamilyDoesNotOfferSendNothing) {
  Start(kHHT);
  EraseTKLData();
  EXPECT_EQ(lastMessage(), "Not available for this device type");
  EXPECT_EQ(Stop(), Frames{});
  EXPECT_EQ(ErasedSectors(), Sectors{});
}

TEST_F(MaintenanceTest, EraseInterpreterAsksFirst) {
  struct Case {
    const Family *family;
    ushort key;  // answer to "Ok to erase interpreter"
    Frames frames;
    Sectors erased;
    const char *message;
  } cases[] = {
      {&kBCR, 'y', {Erase(4), RESET}, {4}, "Interpreter erased"},
      {&kHHT, 'y', {PREPARE, Erase(0), PREPARE, Erase(1), PREPARE, Erase(2), PREPARE, Erase(3), RESET}, {0, 1, 2, 3},
       "Interpreter erased"},
      {&kBCR, 'n', {}, {}, "Ok to erase interpreter"},
      {&kHHT, kbEsc, {}, {}, "Ok to erase interpreter"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.family->kind) + " key " + std::to_string(c.key));
    Start(*c.family);
    // Reset after Start so that the queued answer is the only input the command finds.
    tv::test::reset();
    // Esc is queued as a key code; letters are typed as text.
    if (c.key == kbEsc) tv::test::pushKey(kbEsc);
    else tv::test::pushText(std::string(1, static_cast<char>(c.key)));
    EraseInterpreter();
    EXPECT_EQ(lastMessage(), c.message);
    EXPECT_EQ(Stop(), c.frames);
    EXPECT_EQ(ErasedSectors(), c.erased);
  }
}

TEST_F(MaintenanceTest, ResetDeviceSendsTheXltResetInEveryFamily) {
  // ResetDevice sends the same reset frame in all four families. SendReset, tested further below,
  // sends the MZN form for JVK and MZN.
  for (const Family *f : {&kBCR, &kHHT, &kJVK, &kMZN}) {
    SCOPED_TRACE(f->kind);
    Start(*f);
    // Clears the message each pass, so the text left by the previous family cannot satisfy the
    // check.
    staticbuffer[0] = '\0';
    ResetDevice();
    EXPECT_EQ(lastMessage(), "Reset was successful.");
    EXPECT_EQ(Stop(), Frames{RESET});
  }
}

// Runs a command that ends in a display box and returns the screen while the
// box is up.
std::string ScreenOf(void (*command)()) {
  std::string screen;
  tv::test::reset();
  // The queued action is the only input. It grabs the screen when the command first waits for
  // input, which is while its display box is up.
  tv::test::pushAction([&] { screen = tv::test::screenText(); });
  command();
  return screen;
}

TEST_F(MaintenanceTest, ShowSoftwareVersion) {
  struct Case {
    const Family *family;
    Frames frames;
    std::vector<std::string> shown;
  } cases[] = {
      {&kBCR,
       {Z1},
       {"ROM version       : QVX 3.11 M0912", "Extension version : EXT 1.04", "TKL version       : TKL 2.10",
        "TKL state         : Enabled"}},
      {&kHHT, {PREPARE, Z1, RESET}, {"ROM version   : CAA V0200 HHT", "TKL version   : TKL 2.10"}},
      {&kJVK, {Z1}, {"ROM version       : JVK ROM 1.02", "Extension version : JVKV0327"}},
      {&kMZN, {Z1}, {"ROM version       : MZN ROM 2.01", "Extension version : MZNV0327"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.family->kind);
    // JVK and MZN speak 19200; the command moves the line there itself.
    Family at9600 = *c.family;
    at9600.rate = 9600;
    // Every family opens at 9600, including JVK and MZN whose normal rate is 19200.
    Start(at9600);
    std::string screen = ScreenOf(ShowSoftVer);
    // On failure, the missing line and the whole screen are printed.
    for (const auto &text : c.shown) EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    EXPECT_NE(screen.find("Information"), std::string::npos);
    EXPECT_EQ(errorBeeps(), 0);
    EXPECT_EQ(Stop(), c.frames);
  }
}

TEST_F(MaintenanceTest, ShowSoftwareVersionSilentDevice) {
  // The device stops answering from its second reply. The query fails, beeps once, and sends no
  // reset.
  Start(kHHT, {"--silent-from", "2"});
  ShowSoftVer();
  EXPECT_EQ(lastMessage(), "Device does not respond");
  EXPECT_EQ(errorBeeps(), 1);
  EXPECT_EQ(Stop(), (Frames{PREPARE, Z1})) << "no reset after a failed query";
}

TEST_F(MaintenanceTest, ShowChecksum) {
  struct Case {
    const Family *family;
    std::vector<std::string> args;
    Frames frames;
    std::vector<std::string> shown;
  } cases[] = {
      {&kBCR, {}, {ZY}, {"ROM checksum       : 7F3A", "Extension checksum : Not present"}},
      {&kHHT, {}, {PREPARE, ZY, RESET}, {"ROM checksum       : 5C21", "Extension checksum : Not present"}},
      {&kBCR, {"--zy", "1234", "--zy", "ABCD"}, {ZY}, {"ROM checksum       : 1234", "Extension checksum : ABCD"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.family->kind);
    Start(*c.family, c.args);
    std::string screen = ScreenOf(ShowChecksum);
    for (const auto &text : c.shown) EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    EXPECT_EQ(Stop(), c.frames);
  }
}

TEST_F(MaintenanceTest, SendTimeOnTheSixteenth) {
  SetDateTimeSource(Sixteenth);
  struct Case {
    const Family *family;
    std::string frame;
  } cases[] = {
      {&kHHT, "1B584C540C3236303331363136303530390D"},
      {&kBCR, "1B584C540C3236303331363136303530390D"},
      // year 26, month 3, day 16 and hour 16 doubled, minute 5, second 9
      {&kJVK, "10024D5A4E041A031010101005091003" "49"},
      {&kMZN, "10024D5A4E041A031010101005091003" "49"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.family->kind);
    Start(*c.family);
    staticbuffer[0] = '\0';
    SendTimeCommand();
    EXPECT_EQ(lastMessage(), "System time transfered");
    EXPECT_EQ(Stop(), Frames{c.frame});
  }
}

// An HHT acknowledges the reset that follows its "Z1" and "ZY" queries. That
// acknowledgement, and any other one received before a command starts, never
// counts for the command's own first frame: with the device silent at
// acknowledgement 2, the command after the query fails at once instead of
// running one frame late.
TEST_F(MaintenanceTest, NoStaleAcknowledgementCountsForTheNextCommand) {
  SetDateTimeSource(Sixteenth);
  const std::string kTime = "1B584C540C3236303331363136303530390D";
  struct Case {
    const char *name;
    void (*query)();
    void (*command)();
    Frames frames;
  } cases[] = {
      {"version, then time", ShowSoftVer, SendTimeCommand, {PREPARE, Z1, RESET, kTime}},
      {"checksum, then erase", ShowChecksum, EraseTKLProg, {PREPARE, ZY, RESET, PREPARE, Erase(4), RESET}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Start(kHHT, {"--no-ack", "2"});
    ScreenOf(c.query);
    staticbuffer[0] = '\0';
    // The baseline is taken after the query, so the check counts only the command's beep.
    const int beeps = errorBeeps();
    c.command();
    EXPECT_EQ(lastMessage(), "Device does not respond.");
    EXPECT_EQ(errorBeeps(), beeps + 1);
    EXPECT_EQ(Stop(), c.frames);
  }
}

// A stray acknowledgement waiting on the line when a maintenance command
// starts (a late answer to something earlier) is not taken for the answer to
// the command's first frame.
TEST_F(MaintenanceTest, StrayAcknowledgementBeforeACommandIsDropped) {
  struct Case {
    const char *name;
    int16_t mode;
    void (*command)();
    void (*answers)();  // answers to the command's questions, queued first
    size_t frames;      // frames of 6 (18 for the time) bytes that go out
    size_t frame_size;
  } cases[] = {
      {"reset", BCR, ResetDevice, nullptr, 1, 6},
      {"send time", HHT, SendTimeCommand, nullptr, 1, 18},
      {"erase TKL data", BCR, EraseTKLData, nullptr, 2, 6},   // then the reset
      {"erase interpreter", BCR, EraseInterpreter, [] { tv::test::pushText("y"); }, 2, 6},
      {"erase flash", BCR, EraseFlashSoftware,
       [] {
         tv::test::pushCommand(cmOK);
         tv::test::pushCommand(cmYes);
       },
       1, 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A bare pseudo-terminal replaces the simulator, so the test decides every byte the device
    // sends.
    PtyPeer peer;
    ASSERT_EQ(Open(peer.path(), c.mode, 9600), 0);
    timeout = 300;
    // The stray acknowledgement is sent, and the test sleeps 30 ms so it is already waiting at the
    // port before the command starts.
    peer.send(std::vector<uint8_t>{0x06});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The device answers nothing but the reset after an erase series.
    std::thread device([&] {
      // In the two-frame cases, the thread waits for the first frame plus the 6-byte reset (for
      // example 6 + 6 = 12 bytes) and then acknowledges once. The command's first frame still gets
      // no answer of its own.
      if (c.frames > 1 && peer.receive(c.frame_size + 6, 3000).size() == c.frame_size + 6)
        peer.send(std::vector<uint8_t>{0x06});
    });
    tv::test::reset();
    if (c.answers) c.answers();
    staticbuffer[0] = '\0';
    const int beeps = errorBeeps();
    c.command();
    EXPECT_EQ(lastMessage(), "Device does not respond.");
    EXPECT_EQ(errorBeeps(), beeps + 1);
    device.join();
    // Only the first frame went out (then, after an erase series, the reset).
    if (c.frames == 1) {
      // In single-frame cases, nothing else left the port within 100 ms: exactly 6 bytes for the
      // reset, or 18 for the time. In two-frame cases, the thread has already read the bytes.
      EXPECT_EQ(peer.drain(100).size(), c.frame_size);
    }
    // Each pass opens the port anew on a fresh peer, so it is closed before the peer goes out of
    // scope.
    ClosePort();
  }
}

TEST_F(MaintenanceTest, SendResetPerFamily) {
  struct Case {
    const Family *family;
    std::vector<std::string> args;
    std::string frame;
    int result;
  } cases[] = {
      {&kBCR, {}, RESET, 0},
      {&kHHT, {}, RESET, 0},
      {&kJVK, {}, MZN_RESET, 0},
      {&kMZN, {}, MZN_RESET, 0},
      {&kJVK, {"--silent-from", "1"}, MZN_RESET, 1},  // JVK acknowledges its reset
      {&kMZN, {"--silent-from", "1"}, MZN_RESET, 0},  // MZN does not: nothing awaited
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.family->kind);
    Start(*c.family, c.args);
    // A short wait keeps the silent JVK case, which waits for an acknowledgement, from slowing the
    // test.
    timeout = 300;
    EXPECT_EQ(SendReset(), c.result);
    EXPECT_EQ(Stop(), Frames{c.frame});
  }
}

TEST_F(MaintenanceTest, EraseSectorFramesPerFamily) {
  struct Case {
    const Family *family;
    Frames frames;
    Sectors erased;
  } cases[] = {
      {&kBCR, {Erase(0), Erase(1)}, {0, 1}},
      {&kHHT, {PREPARE, Erase(0), PREPARE, Erase(1)}, {0, 1}},
      {&kJVK, {Erase(0), Erase(1)}, {0, 1}},
      {&kMZN, {MznErase(0), MznErase(1)}, {0, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.family->kind);
    Start(*c.family);
    // Ranges are inclusive, so (0, 1) erases two sectors. A range whose first sector lies after
    // its last, such as (3, 2), sends nothing and still returns 0.
    EXPECT_EQ(EraseMultipleSectors(0, 1, nullptr), 0);
    EXPECT_EQ(EraseMultipleSectors(3, 2, nullptr), 0);  // nothing
    EXPECT_EQ(Stop(), c.frames);
    EXPECT_EQ(ErasedSectors(), c.erased);
  }
}

TEST_F(MaintenanceTest, MznBlockSixteenIsSentUndoubled) {
  Start(kMZN);
  EXPECT_EQ(EraseMultipleSectors(16, 16, nullptr), 0);
  // Block 16 is the byte 0x10, and here it appears once. The check is 0x59 ^ 0x10 = 0x49, which is
  // what MznErase(16) would produce.
  EXPECT_EQ(Stop(), Frames{"10024D5A4E0110100349"});
  EXPECT_EQ(ErasedSectors(), Sectors{16});
}

TEST_F(MaintenanceTest, TklStatusDialog) {
  struct Case {
    const char *state;             // the device's state at start
    std::vector<ushort> keys;      // typed into the dialog
    Frames frames;
    int16_t settings;
  } cases[] = {
      {"enabled", {kbEnter}, {Z1, "1B2F2F0D"}, 1},
      {"disabled", {kbEnter}, {Z1, "1B2F240D"}, 0},
      {"disabled", {kbDown, kbEnter}, {Z1, "1B2F2F0D"}, 1},
      {"enabled", {kbUp, kbEnter}, {Z1, "1B2F240D"}, 0},
      {"enabled", {kbUp, kbEsc}, {Z1}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.keys.size()));
    Start(kBCR, {"--tkl", c.state});
    tv::test::reset();
    for (ushort k : c.keys) tv::test::pushKey(k);
    TKLStatus();
    // queueRanDry stays false when the dialog never waited for more input than the keys queued.
    EXPECT_FALSE(tv::test::queueRanDry());
    EXPECT_EQ(tkl_settings, c.settings);
    EXPECT_EQ(Stop(), c.frames);
  }
}

TEST_F(MaintenanceTest, TklStatusSilentDeviceShowsDisabled) {
  // Z1 goes unanswered. The error box is closed, the dialog opens showing disabled, and Enter
  // confirms it, which sends the disabling frame.
  Start(kBCR, {"--silent-from", "1"});
  tv::test::reset();
  tv::test::pushKey(kbEsc);  // closes "Device does not respond"
  tv::test::pushKey(kbEnter);
  TKLStatus();
  EXPECT_EQ(tkl_settings, 0);
  EXPECT_EQ(Stop(), (Frames{Z1, "1B2F240D"}));
}

TEST_F(MaintenanceTest, EraseEntireFlashRefusalsSendNothing) {
  struct Case {
    const char *name;
    std::vector<ushort> keys;
  } cases[] = {
      {"Esc in the first", {kbEsc}},
      {"Enter on Cancel in the first", {kbEnter}},
      {"OK, then No", {kbTab, ' ', 'n'}},
      {"OK, then Enter on Cancel", {kbTab, ' ', kbEnter}},
      {"OK, then Esc", {kbTab, ' ', kbEsc}},
  };
  // One simulator serves all five cases, so the frame check at the end covers every refusal
  // together.
  Start(kHHT);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    tv::test::reset();
    for (ushort k : c.keys) {
      // Space and 'n' reach the dialogs as typed text; Tab, Enter and Esc are queued as key codes.
      if (k == ' ' || k == 'n') tv::test::pushText(std::string(1, static_cast<char>(k)));
      else tv::test::pushKey(k);
    }
    EraseFlashSoftware();
    EXPECT_FALSE(tv::test::queueRanDry());
    // No queued key is left over, so each refusal used up exactly the keys its case lists.
    EXPECT_EQ(tv::test::pending(), 0u);
  }
  EXPECT_EQ(Stop(), Frames{});
  EXPECT_EQ(ErasedSectors(), Sectors{});
}

TEST_F(MaintenanceTest, EraseEntireFlashAfterTwoConfirmations) {
  struct Case {
    const Family *family;
    Frames frames;
  } cases[] = {
      {&kBCR, {Erase(0), Erase(1), Erase(2), Erase(3), Erase(4), Erase(5), Erase(6), Erase(7), RESET}},
      {&kHHT, {PREPARE, Erase(0), PREPARE, Erase(1), PREPARE, Erase(2), PREPARE, Erase(3), PREPARE, Erase(4), PREPARE,
               Erase(5), PREPARE, Erase(6), PREPARE, Erase(7), RESET}},
      {&kJVK, {Erase(0), Erase(1), Erase(2), Erase(3), Erase(4), Erase(5), Erase(6), Erase(7), MZN_RESET}},
      {&kMZN, {MznErase(0), MznErase(1), MznErase(2), MznErase(3), MznErase(4), MznErase(5), MznErase(6), MznErase(7),
               MZN_RESET}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.family->kind);
    Start(*c.family);
    tv::test::reset();
    tv::test::pushKey(kbTab);     // Cancel -> OK
    tv::test::pushText(" ");
    tv::test::pushKey(kbTab);     // Cancel -> Yes
    tv::test::pushText(" ");
    EraseFlashSoftware();
    EXPECT_EQ(lastMessage(), "Flash erased");
    EXPECT_EQ(Stop(), c.frames);
    // For MZN these eight sectors are only the first eight of its 32 sectors.
    EXPECT_EQ(ErasedSectors(), (Sectors{0, 1, 2, 3, 4, 5, 6, 7}));
  }
}

TEST_F(MaintenanceTest, EraseEntireFlashFailureSendsNoReset) {
  // The third erase takes effect but is not acknowledged. The series stops there, and no reset
  // follows a failed full erase.
  Start(kBCR, {"--no-ack", "3"});
  tv::test::reset();
  tv::test::pushKey(kbTab);
  tv::test::pushText(" ");
  tv::test::pushKey(kbTab);
  tv::test::pushText(" ");
  EraseFlashSoftware();
  EXPECT_EQ(lastMessage(), "Device does not respond.");
  EXPECT_EQ(Stop(), (Frames{Erase(0), Erase(1), Erase(2)}));
  EXPECT_EQ(ErasedSectors(), (Sectors{0, 1, 2}));
}

}  // namespace
