// Sending and receiving files from the monitor, against a pseudo-terminal
// peer, and the progress texts.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "monitor/file_transfer.h"
#include "monitor_fixture.h"
#include "shell/boxes.h"

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::WriteFile;
using tv::test::pushAction;
using tv::test::pushKey;
using tv::test::pushText;

namespace {

// Text lines with CR LF and LF endings and every byte value in between.
std::string SampleData(size_t size) {
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) {
    s += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    if (i % 7 == 0)
      for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  }
  s.resize(size);
  return s;
}

// What the device got in a send: the file and nothing else (the keys typed
// into the menu and the file dialog are the program's).
::testing::AssertionResult SentOnlyTheFile(const std::string &got, const std::string &file) {
  if (got == file) return ::testing::AssertionSuccess();
  size_t same = 0;
  while (same < got.size() && same < file.size() && got[same] == file[same]) ++same;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, expected the " << file.size()
                                       << " file bytes; first difference at " << same;
}

class MonitorTransfer : public MonitorAppTest {
protected:
  void TearDown() override {
    receive_quiet_ms = 15000;
    MonitorAppTest::TearDown();
  }
  // Opens the monitor and chooses Files / Send or Receive, typing the name.
  void ChooseTransfer(char item, const std::string &name) {
    pushKey(kbAltF4);
    ChooseInOpenMonitor(item, name);
  }
  // The same in a monitor that is open already (Alt-F4 would go to the device).
  void ChooseInOpenMonitor(char item, const std::string &name) {
    pushKey(kbAltF);
    pushText(std::string(1, item));
    pushText(name + "\r");
  }

  // Reads the device side in the background until it stays quiet.
  void StartReader(int quiet_ms = 1500) {
    reader_ = std::thread([this, quiet_ms] { received_ = DeviceReceives(quiet_ms); });
  }
  std::string JoinReader() {
    if (reader_.joinable()) reader_.join();
    return received_;
  }

  std::thread reader_;
  std::string received_;
};

TEST_F(MonitorTransfer, SendDeliversTheWholeFile) {
  const fs::path file = dir_ / "send.dat";
  const std::string data = SampleData(50000);
  WriteFile(file, data);
  ChooseTransfer('s', file.string());
  StartReader();
  Run();
  EXPECT_TRUE(SentOnlyTheFile(JoinReader(), data));
  EXPECT_STREQ(staticbuffer, "Transmission ready");
  EXPECT_EQ(filename, file.string());
  EXPECT_EQ(ibx, nullptr);
  EXPECT_FALSE(tv::test::contains("bytes to go"));   // the info box is gone
}

TEST_F(MonitorTransfer, SendEmptyFileEndsAtOnce) {
  const fs::path file = dir_ / "empty.dat";
  WriteFile(file, "");
  ChooseTransfer('s', file.string());
  Run();
  EXPECT_STREQ(staticbuffer, "Transmission ready");
  EXPECT_TRUE(SentOnlyTheFile(DeviceReceives(), ""));
}

TEST_F(MonitorTransfer, SendMissingFileSaysFileNotFound) {
  const fs::path file = dir_ / "missing.dat";
  ChooseTransfer('s', file.string());
  Run();
  EXPECT_STREQ(staticbuffer, "File not found");
  EXPECT_TRUE(SentOnlyTheFile(DeviceReceives(), ""));
}

// Only a regular file is sent: a FIFO (whose open would wait for a writer),
// a device that never ends, or a link to one get an error box naming the file
// at once, and nothing goes to the device.
TEST_F(MonitorTransfer, SendRefusesWhatIsNotARegularFile) {
  const fs::path fifo = dir_ / "pipe.DAT";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link = dir_ / "zero.DAT";
  fs::create_symlink("/dev/zero", link);
  bool monitor_open = false;
  for (const fs::path &file : {fifo, fs::path("/dev/zero"), link}) {
    SCOPED_TRACE(file.string());
    tv::test::reset();
    staticbuffer[0] = '\0';
    if (monitor_open)
      ChooseInOpenMonitor('s', file.string());
    else
      ChooseTransfer('s', file.string());
    monitor_open = true;
    const auto start = std::chrono::steady_clock::now();
    Run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(std::string(staticbuffer), "Can't read " + file.string() + ": not a regular file");
    EXPECT_EQ(DeviceReceives(), "");
  }
}

// A file without a single line feed goes out in pieces of bounded size, with
// Esc looked at between them: memory stays small and Esc ends it at once.
TEST_F(MonitorTransfer, SendOfAFileWithoutLineFeedsStaysSmall) {
  const fs::path file = dir_ / "flat.dat";
  {
    std::ofstream out(file, std::ios::binary);
    out.seekp(256 << 20);   // 256 MB of NUL bytes, no line feed, sparse on disk
    out.put('x');
  }
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  ChooseTransfer('s', file.string());
  pushKey(kbEsc);   // the device reads nothing meanwhile
  const auto start = std::chrono::steady_clock::now();
  Run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
  EXPECT_STREQ(staticbuffer, "Transmission ready");
  EXPECT_LT(DeviceReceives().size(), 1u << 20);
}

TEST_F(MonitorTransfer, CancelledFileDialogsClearTheName) {
  for (char item : {'s', 'r'}) {
    std::snprintf(filename, sizeof filename, "%s", "earlier.dat");
    staticbuffer[0] = '\0';
    tv::test::reset();
    pushKey(kbAltF4);
    pushKey(kbAltF);
    pushText(std::string(1, item));
    pushKey(kbEsc);
    pushKey(kbAltX);
    Run();
    EXPECT_STREQ(filename, "") << item;
    EXPECT_STREQ(staticbuffer, "") << item;   // no box followed
  }
}

TEST_F(MonitorTransfer, EscAbortsASendHeldByTheDevice) {
  const fs::path file = dir_ / "big.dat";
  const std::string data = SampleData(300000);   // far more than the line holds unread
  WriteFile(file, data);
  ChooseTransfer('s', file.string());
  pushKey(kbEsc);
  const auto start = std::chrono::steady_clock::now();
  Run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_STREQ(staticbuffer, "Transmission ready");
  EXPECT_LT(DeviceReceives().size(), data.size());
}

// With XON XOFF set the device's XOFF holds the transfer until its XON; without
// it the transfer does not stop.
TEST_F(MonitorTransfer, XoffHoldsTheSendOnlyWithTheProtocolSet) {
  for (int protocol : {1, 0}) {
    SCOPED_TRACE(protocol);
    tv::test::reset();
    protocol_settings = static_cast<int16_t>(protocol);
    const fs::path file = dir_ / "flow.dat";
    const std::string data = SampleData(200000);
    WriteFile(file, data);
    std::string before, held, after;
    std::thread device;
    ChooseTransfer('s', file.string());
    // Runs at the transfer's first look at the keyboard, after its first piece.
    pushAction([&] {
      device = std::thread([&] {
        ASSERT_EQ(::write(master_, "\x13", 1), 1);
        before = DeviceReceives(100);
        held = DeviceReceives(400);
        ASSERT_EQ(::write(master_, "\x11", 1), 1);
        after = DeviceReceives(500);
      });
    });
    Run();
    device.join();
    EXPECT_STREQ(staticbuffer, "Transmission ready");
    EXPECT_TRUE(SentOnlyTheFile(before + held + after, data));
    EXPECT_EQ(held.size(), 0u);
    if (protocol == 1)
      EXPECT_GT(after.size(), 0u);   // the rest came only after the XON
    else
      EXPECT_EQ(after.size(), 0u);   // nothing waited for the XON
    pushKey(kbAltX);
    Run();
  }
}

TEST_F(MonitorTransfer, ReceiveWritesWhatArrivedAndEndsWhenTheLineIsQuiet) {
  receive_quiet_ms = 400;
  const fs::path file = dir_ / "in.dat";
  WriteFile(file, "old contents that must go");
  const std::string data = SampleData(3000);
  ChooseTransfer('r', file.string());
  pushAction([] { EXPECT_TRUE(tv::test::contains("Overwrite it ?")); });
  pushKey(kbEnter);  // Yes: the old contents go
  // Runs at the transfer's first look at the keyboard, with the file open.
  pushAction([&] { DeviceSends(data); });
  pushAction([] { EXPECT_TRUE(tv::test::contains("bytes received")); });
  const auto start = std::chrono::steady_clock::now();
  Run();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_STREQ(staticbuffer, "Receive ready");
  EXPECT_EQ(ReadFile(file), data);
  // The keys of the menu, the file dialog and the question stay in the program.
  EXPECT_EQ(DeviceReceives(), "");
}

TEST_F(MonitorTransfer, EscAbortsAReceive) {
  const fs::path file = dir_ / "in.dat";
  ChooseTransfer('r', file.string());
  pushAction([&] { DeviceSends("partial"); });
  pushAction([] {});
  pushKey(kbEsc);
  const auto start = std::chrono::steady_clock::now();
  Run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_STREQ(staticbuffer, "Receive ready");
  EXPECT_EQ(ReadFile(file), "partial");
}

// The progress routines redraw only when the count changes.
TEST_F(MonitorTransfer, ProgressTexts) {
  struct Step {
    bool sending;
    int32_t count, length;
    const char *shown;   // text of the box afterwards
  };
  const Step steps[] = {
      {true, -1, 0, "marker"},            // being set up: nothing shown
      {true, 0, 0, "marker"},             // empty file: 0 left, as before
      {true, 0, 1234, "1234 bytes to go"},
      {true, 0, 1234, "marker"},          // unchanged count: no redraw
      {true, 1000, 1234, "234 bytes to go"},
      {true, 1300, 1234, "0 bytes to go"},  // grew while sending: never negative
      {true, 1234, 1234, "marker"},
      {false, -1, 0, "marker"},
      {false, 0, 0, "marker"},
      {false, 17, 0, "17 bytes received"},
      {false, 17, 0, "marker"},
      {false, 70000, 0, "70000 bytes received"},
  };
  InfoBox box(" ");
  ibx = &box;
  for (const Step &s : steps) {
    box.ChangeText("marker");
    AsciiTransfer x;
    x.byte_count = s.count;
    x.file_length = s.length;
    if (s.sending)
      SendIdleRoutine(x);
    else
      ReceiveIdleRoutine(x);
    EXPECT_TRUE(tv::test::contains(s.shown)) << s.count << " " << s.length << " " << s.shown;
  }
  // The three blanks after the count cover a longer number shown before.
  box.ChangeText("marker");
  AsciiTransfer x;
  x.byte_count = 0;
  x.file_length = 5;
  SendIdleRoutine(x);
  EXPECT_STREQ(box.text_view->text, "5 bytes to go   ");
  ibx = nullptr;
}

}  // namespace
