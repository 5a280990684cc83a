// The port object over a pseudo-terminal: opening, exclusive use, timed
// reads, buffer clearing, line settings, hang-up and reopen.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "link/serial_port.h"
#include "pty_peer.h"

namespace {

std::unique_ptr<SerialPort> OpenOn(const std::string &path) {
  return PortOpenDevice(path, 9600, 'N', 8, 1);
}

TEST(SerialPort, ComPortsMapThroughTheEnvironment) {
  setenv("COM2", "/dev/ttyUSB7", 1);
  unsetenv("COM3");
  EXPECT_EQ(ComDevicePath(1), "/dev/ttyUSB7");
  EXPECT_EQ(ComDevicePath(2), "/dev/ttyS2");
  EXPECT_EQ(ComDevicePath(0 + 3), std::getenv("COM4") ? std::getenv("COM4") : "/dev/ttyS3");
  unsetenv("COM2");
  EXPECT_EQ(ComDevicePath(1), "/dev/ttyS1");
}

TEST(SerialPort, OpenByComIndex) {
  PtyPeer peer;
  ASSERT_TRUE(peer.ok());
  setenv("COM4", peer.path().c_str(), 1);
  auto p = PortOpenGreenleaf(3, 19200, 'n', 8, 1);
  unsetenv("COM4");
  ASSERT_EQ(p->status, PORT_OK);
  EXPECT_EQ(p->device, peer.path());
  EXPECT_EQ(WriteBufferGreenleaf(p.get(), std::vector<uint8_t>{'h', 'i'}), 2);
  EXPECT_EQ(peer.receive(2), (std::vector<uint8_t>{'h', 'i'}));
}

TEST(SerialPort, FailedOpensAreNegativeAndHarmless) {
  char file_template[] = "/tmp/link_plain_XXXXXX";
  int f = mkstemp(file_template);
  ASSERT_GE(f, 0);
  close(f);
  struct Case {
    std::string device;
    int32_t baud;
    int bits;
    int expected;
  } cases[] = {
      {"/nonexistent/tty", 9600, 8, PORT_OPEN_FAILED},
      {file_template, 9600, 8, PORT_OPEN_FAILED},  // not a terminal
  };
  for (const auto &c : cases) {
    auto p = PortOpenDevice(c.device, c.baud, 'N', c.bits, 1);
    EXPECT_EQ(p->status, c.expected) << c.device;
    auto t0 = NowMs();
    EXPECT_EQ(ReadCharTimed(p.get(), 2000), PORT_NO_DATA);
    EXPECT_LT(NowMs() - t0, 100) << "a port that is not open has nothing to wait for";
    EXPECT_LT(WriteCharGreenleaf(p.get(), 'x'), 0);
    EXPECT_LT(ClearRXBuffer(p.get()), 0);
    EXPECT_EQ(RXCount(p.get()), 0);
    // Its descriptor exists and never reports input.
    pollfd pfd{PortFd(p.get()), POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 0);
  }
  unlink(file_template);
  // Bad line settings on a real terminal.
  PtyPeer peer;
  for (auto [baud, parity, bits, stop] : {std::tuple{0, 'N', 8, 1}, std::tuple{9600, 'X', 8, 1},
                                          std::tuple{9600, 'N', 9, 1}, std::tuple{9600, 'N', 8, 3}}) {
    auto p = PortOpenDevice(peer.path(), baud, parity, bits, stop);
    EXPECT_EQ(p->status, PORT_BAD_SETTINGS) << baud << parity << bits << stop;
  }
  // No port at all.
  EXPECT_EQ(ReadCharTimed(nullptr, 100), PORT_NO_DATA);
  EXPECT_LT(WriteBufferGreenleaf(nullptr, "ab", 2), 0);
  EXPECT_EQ(PortFd(nullptr), -1);
}

TEST(SerialPort, SecondOpenOfTheSamePortIsRefused) {
  PtyPeer peer;
  auto first = OpenOn(peer.path());
  ASSERT_EQ(first->status, PORT_OK);
  auto second = OpenOn(peer.path());
  EXPECT_EQ(second->status, PORT_IN_USE);
  // The refused open did not disturb the first one.
  peer.send("A");
  EXPECT_EQ(ReadCharTimed(first.get(), 500), 'A');
  first.reset();
  auto third = OpenOn(peer.path());
  EXPECT_EQ(third->status, PORT_OK);
}

TEST(SerialPort, SecondProgramGetsTheOpenFailure) {
  PtyPeer peer;
  auto first = OpenOn(peer.path());
  ASSERT_EQ(first->status, PORT_OK);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto other = OpenOn(peer.path());
    _exit(other->status == PORT_IN_USE ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SerialPort, TimedReadReturnsTheMomentAByteArrives) {
  PtyPeer peer;
  auto p = OpenOn(peer.path());
  ASSERT_EQ(p->status, PORT_OK);
  int64_t sent_at = 0;
  std::thread device([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sent_at = NowMs();
    peer.send("Q");
  });
  int c = ReadCharTimed(p.get(), 2000);
  int64_t got_at = NowMs();
  device.join();
  EXPECT_EQ(c, 'Q');
  EXPECT_LT(got_at - sent_at, 25) << "woke up late after the byte arrived (a timer tick is 55 ms)";

  // A byte already waiting comes at once, also with a zero wait.
  peer.send("RS");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadCharTimed(p.get(), WAIT_LOOK_ONCE), 'R');
  EXPECT_EQ(ReadCharGreenleaf(p.get()), 'S');
  EXPECT_EQ(ReadCharGreenleaf(p.get()), PORT_NO_DATA);
}

TEST(SerialPort, TimedReadTimesOut) {
  PtyPeer peer;
  auto p = OpenOn(peer.path());
  for (int32_t ms : {0, 120, 300}) {
    auto t0 = NowMs();
    EXPECT_EQ(ReadCharTimed(p.get(), ms), PORT_NO_DATA);
    auto took = NowMs() - t0;
    EXPECT_GE(took, ms);
    EXPECT_LT(took, ms + 100);
  }
  // Without limit: waits until a byte comes.
  std::thread device([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    peer.send(std::vector<uint8_t>{0xFF});
  });
  auto t0 = NowMs();
  EXPECT_EQ(ReadCharTimed(p.get(), WAIT_FOREVER), 0xFF);
  EXPECT_GE(NowMs() - t0, 190);
  device.join();
}

TEST(SerialPort, ClearRXDropsWhatAlreadyArrived) {
  PtyPeer peer;
  auto p = OpenOn(peer.path());
  peer.send("stale bytes");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ReadCharGreenleaf(p.get()), 's');  // part of it now in our own buffer
  EXPECT_EQ(RXCount(p.get()), 10);
  EXPECT_EQ(ClearRXBuffer(p.get()), PORT_OK);
  EXPECT_EQ(RXCount(p.get()), 0);
  peer.send("N");
  EXPECT_EQ(ReadCharTimed(p.get(), 500), 'N');
}

TEST(SerialPort, AllByteValuesPassUnchanged) {
  PtyPeer peer;
  auto p = OpenOn(peer.path());
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(WriteBufferGreenleaf(p.get(), all), 256);
  EXPECT_EQ(peer.receive(256), all);
  peer.send(all);
  std::vector<uint8_t> back;
  for (int i = 0; i < 256; ++i) back.push_back(static_cast<uint8_t>(ReadCharTimed(p.get(), 500)));
  EXPECT_EQ(back, all);
}

TEST(SerialPort, HangUpEndsWaitsAtOnceAndTheDeviceCanComeBack) {
  char dir_template[] = "/tmp/link_com_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string link = std::string(dir_template) + "/com1";

  auto first = std::make_unique<PtyPeer>();
  ASSERT_EQ(symlink(first->path().c_str(), link.c_str()), 0);
  auto p = OpenOn(link);
  ASSERT_EQ(p->status, PORT_OK);
  SetDTRGreenleaf(p.get(), 1);
  const int fd = PortFd(p.get());

  first->send("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(RXCount(p.get()), 1);  // received before the hang-up
  first.reset();  // adapter pulled
  auto t0 = NowMs();
  EXPECT_EQ(ReadCharTimed(p.get(), 3000), 'x');  // what came before the hang-up is kept
  EXPECT_EQ(ReadCharTimed(p.get(), 3000), PORT_NO_DATA);
  EXPECT_EQ(ReadCharTimed(p.get(), WAIT_FOREVER), PORT_NO_DATA);
  EXPECT_LT(NowMs() - t0, 200);
  EXPECT_EQ(p->status, PORT_LINE_LOST);
  EXPECT_EQ(PortFd(p.get()), fd);
  pollfd pfd{fd, POLLIN, 0};
  EXPECT_EQ(poll(&pfd, 1, 50), 0) << "a lost line must not keep an event wait busy";
  EXPECT_LT(WriteCharGreenleaf(p.get(), 'y'), 0);  // nothing there to reopen

  // The device comes back under the same name: the next write reopens it.
  PtyPeer second;
  unlink(link.c_str());
  ASSERT_EQ(symlink(second.path().c_str(), link.c_str()), 0);
  EXPECT_EQ(WriteCharGreenleaf(p.get(), 'z'), PORT_OK);
  EXPECT_EQ(p->status, PORT_OK);
  EXPECT_EQ(PortFd(p.get()), fd) << "the descriptor number stays for the object's life";
  EXPECT_EQ(second.receive(1), std::vector<uint8_t>{'z'});
  second.send("B");
  EXPECT_EQ(ReadCharTimed(p.get(), 500), 'B');
  // And it is held exclusively again.
  EXPECT_EQ(OpenOn(link)->status, PORT_IN_USE);

  p.reset();
  unlink(link.c_str());
  rmdir(dir_template);
}

TEST(SerialPort, FailedOpenRecoversWhenThePortAppears) {
  char dir_template[] = "/tmp/link_com_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string link = std::string(dir_template) + "/com2";
  auto p = OpenOn(link);
  EXPECT_EQ(p->status, PORT_OPEN_FAILED);
  PtyPeer peer;
  ASSERT_EQ(symlink(peer.path().c_str(), link.c_str()), 0);
  EXPECT_EQ(WriteBufferGreenleaf(p.get(), "ok", 2), 2);
  EXPECT_EQ(peer.receive(2), (std::vector<uint8_t>{'o', 'k'}));
  p.reset();
  unlink(link.c_str());
  rmdir(dir_template);
}

// Writes never wait for the line: under the device's XOFF, and while the
// device reads nothing, they return at once; every byte arrives once, in order,
// when the line moves again.
TEST(SerialPort, WritesQueueAndNeverBlockOrRepeat) {
  std::vector<uint8_t> data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  struct Case {
    const char *name;
    bool xoff;  // the device holds XOFF; otherwise it just stops reading
  } cases[] = {{"XOFF held", true}, {"device not reading", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PtyPeer peer;
    auto p = OpenOn(peer.path());
    ASSERT_EQ(p->status, PORT_OK);
    UseXonXoffGreenleaf(p.get(), 1);
    if (c.xoff) {
      peer.send(std::vector<uint8_t>{0x13});
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    auto t0 = NowMs();
    EXPECT_EQ(WriteBufferGreenleaf(p.get(), data), static_cast<int>(data.size()));
    EXPECT_EQ(WriteCharGreenleaf(p.get(), 'k'), PORT_OK);
    EXPECT_LT(NowMs() - t0, 200) << "a write waited for the line";
    EXPECT_GT(TXCount(p.get()), 0);
    // Nothing moves while the line is held, however often the port is asked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadCharTimed(p.get(), 100), PORT_NO_DATA);
    const int held = TXCount(p.get());
    EXPECT_GT(held, 0);
    std::vector<uint8_t> got;
    if (c.xoff) {
      EXPECT_TRUE(peer.drain(50).empty()) << "bytes went out under XOFF";
      peer.send(std::vector<uint8_t>{0x11});
    }
    // The device reads again; the port sends in its waits.
    auto deadline = NowMs() + 5000;
    while (got.size() < data.size() + 1 && NowMs() < deadline) {
      ReadCharTimed(p.get(), 5);
      auto part = peer.drain(5);
      got.insert(got.end(), part.begin(), part.end());
    }
    std::vector<uint8_t> expected = data;
    expected.push_back('k');
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "bytes lost, repeated or out of order";
    EXPECT_EQ(TXCount(p.get()), 0);
  }
}

// The event loop sleeps on PortTxWakeFd: it fires only while queued bytes can
// move, so a held line costs no CPU and a released one is served at once.
TEST(SerialPort, TransmitWakeFollowsTheLine) {
  PtyPeer peer;
  auto p = OpenOn(peer.path());
  ASSERT_EQ(p->status, PORT_OK);
  UseXonXoffGreenleaf(p.get(), 1);
  const int wake = PortTxWakeFd(p.get());
  ASSERT_GE(wake, 0);
  auto readable = [&](int ms) {
    pollfd pfd{wake, POLLIN, 0};
    return poll(&pfd, 1, ms) > 0;
  };
  EXPECT_FALSE(readable(20)) << "nothing queued";
  peer.send(std::vector<uint8_t>{0x13});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  WriteBufferGreenleaf(p.get(), std::vector<uint8_t>(5000, 'a'));
  EXPECT_FALSE(readable(50)) << "the held line cannot take bytes";
  peer.send(std::vector<uint8_t>{0x11});
  EXPECT_TRUE(readable(1000)) << "XON: queued bytes can move";
  while (PortSendQueued(p.get()) > 0) {
    peer.drain(5);
    readable(50);
  }
  peer.drain(50);
  EXPECT_FALSE(readable(20)) << "queue empty";
  EXPECT_EQ(PortTxWakeFd(p.get()), wake) << "the same descriptor for the object's life";
}

// Clearing the transmit buffer drops what is queued; a lost line drops its
// queue and sends the next write to the device that is there now.
TEST(SerialPort, QueuedBytesGoOnlyWithAClearOrTheLine) {
  PtyPeer peer;
  auto p = OpenOn(peer.path());
  UseXonXoffGreenleaf(p.get(), 1);
  peer.send(std::vector<uint8_t>{0x13});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  WriteBufferGreenleaf(p.get(), std::vector<uint8_t>(70000, 'x'));
  const int queued = TXCount(p.get());
  EXPECT_GT(queued, 0);
  EXPECT_EQ(ClearTXBufferGreenleaf(p.get()), PORT_OK);
  EXPECT_EQ(TXCount(p.get()), 0);
  peer.send(std::vector<uint8_t>{0x11});
  EXPECT_EQ(WriteBufferGreenleaf(p.get(), "after", 5), 5);
  // The port sends in its waits (the XON may reach the line a little later).
  // What the kernel had taken before the clear may still come; the queue never.
  std::vector<uint8_t> got;
  for (auto deadline = NowMs() + 2000; got.size() < 5 && NowMs() < deadline;) {
    ReadCharTimed(p.get(), 5);
    auto part = peer.drain(5);
    got.insert(got.end(), part.begin(), part.end());
  }
  auto rest = peer.drain(100);
  got.insert(got.end(), rest.begin(), rest.end());
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::string(got.end() - 5, got.end()), "after");
  EXPECT_LE(got.size() - 5, static_cast<size_t>(70000 - queued));

  peer.send(std::vector<uint8_t>{0x13});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  WriteBufferGreenleaf(p.get(), std::vector<uint8_t>(70000, 'y'));
  peer.hangUp();
  EXPECT_EQ(ReadCharTimed(p.get(), 500), PORT_NO_DATA);
  EXPECT_EQ(p->status, PORT_LINE_LOST);
  EXPECT_EQ(TXCount(p.get()), 0);
}

}  // namespace
