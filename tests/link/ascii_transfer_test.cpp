// Plain-text file send and receive over a pseudo-terminal, with the
// progress, message and keyboard callbacks the monitor supplies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port.h"
#include "pty_peer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each test gets a fresh pseudo-terminal peer, a 9600 8N1 port on it and a per-process temporary
// directory. The callbacks record messages and progress and feed queued keys.
class AsciiTransferTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(peer.ok());
    port = PortOpenDevice(peer.path(), 9600, 'N', 8, 1);
    ASSERT_EQ(port->status, PORT_OK);
    // The process id in the name keeps concurrent test processes from sharing a directory.
    dir = fs::temp_directory_path() / ("link_ascii_" + std::to_string(getpid()));
    fs::create_directories(dir);
    cb.message = [this](const char *t) { messages.emplace_back(t); };
    // Records every idle call's byte count and the last file length seen, so tests can check the
    // order of progress reports.
    cb.idle = [this](const AsciiTransfer &x) {
      counts.push_back(x.byte_count);
      length = x.file_length;
    };
    // Hands out the queued keys oldest first, one per call, and returns -1 once the queue is
    // empty, the same value a test queues to mean no key.
    cb.read_key = [this]() -> int {
      if (keys.empty()) return -1;
      int k = keys.front();
      keys.erase(keys.begin());
      return k;
    };
    // A short quiet time ends receive tests soon after the last byte. Tests that must not end on
    // silence raise it to 60000.
    cb.quiet_timeout_ms = 300;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string &name, const std::string &content) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Said(const std::string &text) const {
    for (const auto &m : messages)
      if (m == text) return true;
    return false;
  }

  PtyPeer peer;
  std::unique_ptr<SerialPort> port;
  fs::path dir;
  AsciiCallbacks cb;
  std::vector<std::string> messages;
  std::vector<int32_t> counts;
  int32_t length = -1;
  std::vector<int> keys;
};

// Bytes go out unchanged, including CR LF, a bare LF, 0x01 and 0xFF. The idle callback first
// reports -1 before the file is open, then 0, and last the full size.
TEST_F(AsciiTransferTest, SendsTheFileAsItStands) {
  const std::string text = "first line\r\nsecond\nlast without end \x01\xFF";
  std::string path = Write("send.dat", text);
  EXPECT_EQ(AsciiSend(port.get(), path.c_str(), cb, 0, 0, 27), 0);
  EXPECT_EQ(peer.receive(text.size()), Bytes(text.begin(), text.end()));
  ASSERT_GE(counts.size(), 3u);
  EXPECT_EQ(counts.front(), -1) << "set-up first";
  EXPECT_EQ(counts[1], 0) << "then the open file";
  EXPECT_EQ(counts.back(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(length, static_cast<int32_t>(text.size()));
  EXPECT_TRUE(Said("Opening file " + path));
  EXPECT_TRUE(Said("Transfer complete"));
}

// Every case reuses one file name and collects what reached the peer. With strip_lf set to 1, only
// LF is dropped, so "a\nb\r\nc\n" arrives as "ab\rc".
TEST_F(AsciiTransferTest, SendVariants) {
  struct Case {
    const char *name;
    std::string content;
    int strip_lf;
    std::vector<int> keys;
    int result;
    std::string arrives;
    const char *message;
  } cases[] = {
      {"line feeds dropped", "a\nb\r\nc\n", 1, {}, 0, "ab\rc", "Transfer complete"},
      {"empty file", "", 0, {}, 0, "", "Transfer complete"},
      {"other keys ignored", "xy\n", 0, {'q'}, 0, "xy\n", "Transfer complete"},
      {"Esc aborts", std::string(100, 'z') + "\n" + std::string(100, 'w'), 0, {27}, ASCII_ABORTED, std::string(100, 'z') + "\n",
       "User hit abort key"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    keys = c.keys;
    std::string path = Write("v.dat", c.content);
    // With Esc (27) queued, the send stops after the first line of 100 'z' and returns
    // ASCII_ABORTED. A queued key other than the abort key, such as 'q', leaves the send running.
    EXPECT_EQ(AsciiSend(port.get(), path.c_str(), cb, c.strip_lf, 0, 27), c.result);
    Bytes got = peer.drain(100);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.arrives);
    EXPECT_TRUE(Said(c.message));
  }
  messages.clear();
  std::string missing = (dir / "missing.dat").string();
  // A missing file fails before anything is sent: the call returns ASCII_FILE_ERROR and gives a
  // message naming the path.
  EXPECT_EQ(AsciiSend(port.get(), missing.c_str(), cb, 0, 0, 27), ASCII_FILE_ERROR);
  EXPECT_TRUE(Said("Cannot open file " + missing));
}

TEST_F(AsciiTransferTest, ReceivesUntilTheLineIsQuiet) {
  Bytes sent;
  for (int i = 0; i < 256; ++i) sent.push_back(static_cast<uint8_t>(i));
  // The device sends 100 bytes after 100 ms and the rest 200 ms later. That gap is shorter than
  // the 300 ms quiet time, so the file must end up holding all 256 byte values.
  std::thread device([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer.send(Bytes(sent.begin(), sent.begin() + 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // shorter than the quiet time
    peer.send(Bytes(sent.begin() + 100, sent.end()));
  });
  keys = {'k'};  // typed keys go to the device
  std::string path = (dir / "in.dat").string();
  // The old contents are overwritten, not appended to, since the file must equal exactly the 256
  // bytes sent.
  Write("in.dat", "old contents, replaced");
  auto t0 = NowMs();
  EXPECT_EQ(AsciiReceive(port.get(), path.c_str(), cb, 0, 27), 0);
  auto took = NowMs() - t0;
  device.join();
  std::string got = Read(path);
  EXPECT_EQ(Bytes(got.begin(), got.end()), sent);
  // The last byte comes about 300 ms in and the receive ends one quiet time later, so it takes at
  // least 600 ms; the extra 400 ms is slack.
  EXPECT_GE(took, 300 + 300);
  EXPECT_LT(took, 300 + 300 + 400);
  EXPECT_EQ(counts.front(), -1);
  EXPECT_EQ(counts.back(), 256);
  // The 'k' queued as a key was passed on to the device during the receive.
  EXPECT_EQ(peer.drain(50), Bytes{'k'});
  EXPECT_TRUE(Said("Opening file " + path));
}

TEST_F(AsciiTransferTest, ReceiveEndsOnEscOrSilence) {
  std::string path = (dir / "quiet.dat").string();
  auto t0 = NowMs();
  // With nothing arriving, the receive ends after the quiet time and leaves an empty file.
  EXPECT_EQ(AsciiReceive(port.get(), path.c_str(), cb, 0, 27), 0);
  EXPECT_GE(NowMs() - t0, 300);
  EXPECT_EQ(Read(path), "");

  peer.send("abc\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The keys give two polls with no key, then Esc. The 60000 ms quiet time means only Esc can end
  // this receive, and strip_lf 1 stores "abc" without its LF.
  keys = {-1, -1, 27};
  cb.quiet_timeout_ms = 60000;
  messages.clear();
  EXPECT_EQ(AsciiReceive(port.get(), path.c_str(), cb, 1, 27), ASCII_ABORTED);
  EXPECT_EQ(Read(path), "abc") << "kept what came, line feeds dropped";
  EXPECT_TRUE(Said("User hit abort key"));
}

TEST_F(AsciiTransferTest, LostLineEndsTheTransfer) {
  std::string path = (dir / "lost.dat").string();
  std::thread device([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer.hangUp();
  });
  cb.quiet_timeout_ms = 60000;
  auto t0 = NowMs();
  // The hang-up ends the receive with ASCII_LINE_ERROR well inside the 60000 ms quiet time. A
  // later send on the same lost port fails the same way.
  EXPECT_EQ(AsciiReceive(port.get(), path.c_str(), cb, 0, 27), ASCII_LINE_ERROR);
  EXPECT_LT(NowMs() - t0, 1000);
  device.join();
  EXPECT_TRUE(Said("Communication line lost"));
  std::string send = Write("s.dat", "data\n");
  EXPECT_EQ(AsciiSend(port.get(), send.c_str(), cb, 0, 0, 27), ASCII_LINE_ERROR);
}

}  // namespace
