// The RS232 monitor of download in a real terminal (tmux), with a
// pseudo-terminal as COM1 whose master side plays the device.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_com_port.h"
#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;
using test_support::FakeComPort;
using test_support::ReadFile;
using test_support::ScratchDir;
using test_support::TmuxSession;
using test_support::WriteFile;

namespace {

std::string Lines(size_t size) {
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) s += "data line " + std::to_string(i) + "\r\n";
  s.resize(size);
  return s;
}

class MonitorE2E : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(com_.path().empty());
    ::fcntl(com_.master_fd(), F_SETFL, ::fcntl(com_.master_fd(), F_GETFL) | O_NONBLOCK);
    ASSERT_FALSE(work_.empty());
  }

  TmuxSession::Options options() {
    TmuxSession::Options o;
    o.program = DOWNLOAD_BIN;
    o.env = {{"COM1", com_.path()}};
    o.start_dir = work_.string();
    return o;
  }

  // Starts download and opens the monitor with Alt-F4.
  void OpenMonitor(TmuxSession &s) {
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
    ASSERT_TRUE(s.send_keys({"M-F4"}));
    ASSERT_TRUE(s.wait_for("RS232 data")) << s.capture();
    ASSERT_TRUE(s.wait_for("Alt-X Exit")) << s.capture();
    Receive(100);
  }

  // Files menu item (s or r), then the file name in the dialog.
  void ChooseTransfer(TmuxSession &s, const char *item, const char *title, const fs::path &file) {
    ASSERT_TRUE(s.send_keys({"M-f"}));
    ASSERT_TRUE(s.wait_for("Receive data file")) << s.capture();
    ASSERT_TRUE(s.send_keys({item}));
    ASSERT_TRUE(s.wait_for(title)) << s.capture();
    ASSERT_TRUE(s.send_text(file.string()));
    ASSERT_TRUE(s.send_keys({"Enter"}));
  }

  void Send(const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(com_.master_fd(), bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else Wait(POLLOUT, 100);
    }
  }
  // What the program sent, until the line stays quiet for quiet_ms.
  std::string Receive(int quiet_ms, size_t limit = SIZE_MAX) {
    std::string got;
    while (got.size() < limit) {
      char buf[4096];
      ssize_t n = ::read(com_.master_fd(), buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (!Wait(POLLIN, quiet_ms)) break;
    }
    return got;
  }
  bool Wait(short events, int ms) {
    pollfd p{com_.master_fd(), events, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & events);
  }
  bool LineFlag(tcflag_t flag) {
    termios t{};
    return ::tcgetattr(com_.master_fd(), &t) == 0 && (t.c_iflag & flag) == flag;
  }

  FakeComPort com_;
  ScratchDir scratch_{"e2e_monitor_"};
  const fs::path work_ = scratch_.path();
};

TEST_F(MonitorE2E, TypedKeysReachTheDeviceAndItsBytesAppear) {
  TmuxSession s(options());
  OpenMonitor(s);
  ASSERT_TRUE(s.send_text("hello"));
  EXPECT_EQ(Receive(300), "hello");
  EXPECT_TRUE(s.wait_for("hello")) << s.capture();   // local echo

  Send("\r\nfrom the device \xe9\r\n");
  EXPECT_TRUE(s.wait_for("from the device")) << s.capture();

  // Hexadecimal for the bytes that come next.
  ASSERT_TRUE(s.send_keys({"M-t"}));
  ASSERT_TRUE(s.wait_for("Data format")) << s.capture();
  ASSERT_TRUE(s.send_keys({"d"}));
  ASSERT_TRUE(s.wait_for("Hexadecimal")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Down"}));
  ASSERT_TRUE(s.send_keys({"Enter"}));
  ASSERT_TRUE(s.wait_for_gone("Hexadecimal")) << s.capture();
  Send("AB\r");
  EXPECT_TRUE(s.wait_for("41 42 0D")) << s.capture();
  EXPECT_TRUE(s.wait_for("from the device")) << s.capture();   // earlier text unchanged
  Receive(200);

  // Alt-X closes the monitor and sends nothing.
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  EXPECT_FALSE(s.capture().find("RS232 data") != std::string::npos);
  EXPECT_EQ(Receive(300), "");
  EXPECT_FALSE(s.exited());
}

TEST_F(MonitorE2E, F5SendsANulAndZooms) {
  TmuxSession s(options());
  OpenMonitor(s);
  // Zoomed: the frame's title is on the row under the menu bar.
  std::string screen = s.capture();
  ASSERT_LT(screen.find("RS232 data"), screen.find('\n', screen.find('\n') + 1)) << screen;
  ASSERT_TRUE(s.send_keys({"F5"}));
  EXPECT_EQ(Receive(300), std::string(1, '\0'));
  ASSERT_TRUE(s.wait_for("RS232 data")) << s.capture();
  // Back at (5,5) of the desktop, which starts under the menu bar.
  for (int tries = 0; tries < 50; ++tries) {
    screen = s.capture();
    size_t row = 0;
    for (size_t i = 0; i < screen.find("RS232 data"); ++i) row += screen[i] == '\n';
    if (row == 6) break;
    ::usleep(100000);
  }
  size_t row = 0;
  for (size_t i = 0; i < screen.find("RS232 data"); ++i) row += screen[i] == '\n';
  EXPECT_EQ(row, 6u) << screen;
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
}

// Keys typed into the monitor's menus and into the dialogs over it stay in the
// program; the device hears only what is typed into the monitor window (and
// the zero bytes of Shift-Tab and F5, which keep their meaning).
TEST_F(MonitorE2E, KeysForMenusAndDialogsNeverReachTheDevice) {
  TmuxSession s(options());
  OpenMonitor(s);
  ASSERT_TRUE(s.send_keys({"M-f"}));
  ASSERT_TRUE(s.wait_for("Receive data file")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Down", "7", "Escape", "Escape"}));
  ASSERT_TRUE(s.wait_for_gone("Receive data file")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-t"}));
  ASSERT_TRUE(s.wait_for("Data format")) << s.capture();
  ASSERT_TRUE(s.send_keys({"d"}));
  ASSERT_TRUE(s.wait_for("Hexadecimal")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Tab", "1", "2", "Escape"}));
  ASSERT_TRUE(s.wait_for_gone("Hexadecimal")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-f", "s"}));
  ASSERT_TRUE(s.wait_for("Transmit file")) << s.capture();
  ASSERT_TRUE(s.send_text("name.dat"));
  ASSERT_TRUE(s.send_keys({"Tab", "Escape"}));
  ASSERT_TRUE(s.wait_for_gone("Transmit file")) << s.capture();
  EXPECT_EQ(Receive(300), "") << "keys of the menus and dialogs reached the device";
  // Shift-Tab: its zero byte, then the erase dialog, whose keys stay here.
  ASSERT_TRUE(s.send_keys({"BTab"}));
  ASSERT_TRUE(s.wait_for("ERASE ENTIRE FLASHROM")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Tab", "Tab", "Escape"}));
  ASSERT_TRUE(s.wait_for_gone("ERASE ENTIRE FLASHROM")) << s.capture();
  ASSERT_TRUE(s.send_text("ok"));
  EXPECT_TRUE(s.wait_for("ok")) << s.capture();
  EXPECT_EQ(Receive(300), std::string("\0ok", 3));
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
}

TEST_F(MonitorE2E, SendingAFileDeliversItWholeWithProgress) {
  const fs::path file = work_ / "out.dat";
  const std::string data = Lines(400000);
  WriteFile(file, data);
  TmuxSession s(options());
  OpenMonitor(s);
  ChooseTransfer(s, "s", "Transmit file", file);
  // The device does not read yet: the send waits with the rest to go.
  EXPECT_TRUE(s.wait_for("bytes to go")) << s.capture();
  std::string got = Receive(1500);
  // The file alone: the name typed into the file dialog is the program's.
  EXPECT_TRUE(got == data) << "got " << got.size() << " bytes";
  EXPECT_TRUE(s.wait_for("Transmission ready")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Escape"}));
  ASSERT_TRUE(s.wait_for_gone("Transmission ready")) << s.capture();
  EXPECT_TRUE(s.wait_for("RS232 data")) << s.capture();
}

TEST_F(MonitorE2E, ReceivingWritesWhatArrivedAndEndsWhenTheLineIsQuiet) {
  const fs::path file = work_ / "in.dat";
  const std::string data = Lines(3000) + "\x1b\x80\xff";
  TmuxSession s(options());
  OpenMonitor(s);
  ChooseTransfer(s, "r", "Receive file", file);
  ASSERT_TRUE(s.wait_for("Receiving file")) << s.capture();
  const auto start = std::chrono::steady_clock::now();
  Send(data);
  EXPECT_TRUE(s.wait_for(std::to_string(data.size()) + " bytes received")) << s.capture();
  // The line stays quiet: the receive ends after its time-out (10 to 20 s).
  EXPECT_TRUE(s.wait_for("Receive ready", 25000)) << s.capture();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(9));
  EXPECT_TRUE(ReadFile(file) == data) << ReadFile(file).size() << " bytes in the file";
}

TEST_F(MonitorE2E, EscAbortsAReceive) {
  const fs::path file = work_ / "in.dat";
  TmuxSession s(options());
  OpenMonitor(s);
  ChooseTransfer(s, "r", "Receive file", file);
  ASSERT_TRUE(s.wait_for("Receiving file")) << s.capture();
  Send("some");
  ASSERT_TRUE(s.wait_for("4 bytes received")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Escape"}));
  EXPECT_TRUE(s.wait_for("Receive ready", 3000)) << s.capture();
  EXPECT_EQ(ReadFile(file), "some");
}

TEST_F(MonitorE2E, XonXoffFollowsTheSetting) {
  TmuxSession s(options());
  OpenMonitor(s);
  EXPECT_FALSE(LineFlag(IXON));
  ASSERT_TRUE(s.send_keys({"M-t"}));
  ASSERT_TRUE(s.wait_for("Data format")) << s.capture();
  ASSERT_TRUE(s.send_keys({"r"}));
  ASSERT_TRUE(s.wait_for("Set protocol")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-s"}));
  ASSERT_TRUE(s.wait_for("XON XOFF")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Space"}));
  ASSERT_TRUE(s.wait_for("[X] XON XOFF")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Enter"}));
  ASSERT_TRUE(s.wait_for_gone("XON XOFF")) << s.capture();
  // The port was reopened behind the monitor; flow control follows it.
  bool on = false;
  for (int tries = 0; tries < 50 && !on; ++tries, ::usleep(100000)) on = LineFlag(IXON | IXOFF);
  EXPECT_TRUE(on);
  Send("after reopen");
  EXPECT_TRUE(s.wait_for("after reopen")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  bool off = false;
  for (int tries = 0; tries < 50 && !off; ++tries, ::usleep(100000)) off = !LineFlag(IXON);
  EXPECT_TRUE(off);
}

TEST_F(MonitorE2E, ReceivingIntoAnExistingFileAsksFirst) {
  const fs::path file = work_ / "in.dat";
  WriteFile(file, "precious");
  TmuxSession s(options());
  OpenMonitor(s);
  // Tab order of the question: Yes, Cancel, No.
  struct Answer {
    const char *name;
    std::vector<std::string> keys;
  };
  for (const Answer &a : {Answer{"No", {"Tab", "Tab", "Space"}}, Answer{"Cancel", {"Tab", "Space"}},
                          Answer{"Esc", {"Escape"}}}) {
    SCOPED_TRACE(a.name);
    ChooseTransfer(s, "r", "Receive file", file);
    ASSERT_TRUE(s.wait_for("File already exists")) << s.capture();
    EXPECT_TRUE(s.wait_for("Overwrite it ?")) << s.capture();
    ASSERT_TRUE(s.send_keys(a.keys));
    ASSERT_TRUE(s.wait_for_gone("File already exists")) << s.capture();
    if (std::string(a.name) == "No") {  // the file dialog again
      ASSERT_TRUE(s.wait_for("Receive file")) << s.capture();
      ASSERT_TRUE(s.send_keys({"Escape"}));
    }
    ASSERT_TRUE(s.wait_for_gone("Receive file")) << s.capture();
    EXPECT_EQ(s.capture().find("Receiving file"), std::string::npos) << s.capture();
    EXPECT_EQ(ReadFile(file), "precious");
  }
  // Yes: the file is received anew.
  ChooseTransfer(s, "r", "Receive file", file);
  ASSERT_TRUE(s.wait_for("File already exists")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Enter"}));
  ASSERT_TRUE(s.wait_for("Receiving file")) << s.capture();
  Send("new");
  ASSERT_TRUE(s.wait_for("3 bytes received")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Escape"}));
  EXPECT_TRUE(s.wait_for("Receive ready", 3000)) << s.capture();
  EXPECT_EQ(ReadFile(file), "new");
}

// A send of a large file while the line stalls in its middle for longer than
// any write time-out: the device holds XOFF, or just stops reading. The file
// still arrives byte for byte, nothing lost or sent twice, and the program
// keeps showing its progress meanwhile.
TEST_F(MonitorE2E, SendSurvivesAStalledLineByteForByte) {
  const fs::path file = work_ / "big.dat";
  const std::string data = Lines(200000);
  WriteFile(file, data);
  struct Case {
    const char *name;
    bool xoff;
  } cases[] = {{"device holds XOFF", true}, {"device stops reading", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession s(options());
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
    if (c.xoff) {
      // XON XOFF on for the monitor, kept in the settings file.
      ASSERT_TRUE(s.send_keys({"M-x"}));
      ASSERT_TRUE(s.wait_for_exit()) << s.capture();
      WriteFile(fs::path(s.program_dir()) / "DOWNLOAD.SET", "0\r\n9600\r\nN\r\n8\r\n1\r\n0\r\n0\r\n0\r\n1\r\n\r\n");
      ASSERT_TRUE(s.restart()) << s.error();
      ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
    }
    ASSERT_TRUE(s.send_keys({"M-F4"}));
    ASSERT_TRUE(s.wait_for("RS232 data")) << s.capture();
    if (c.xoff) {
      bool on = false;
      for (int tries = 0; tries < 50 && !on; ++tries, ::usleep(100000)) on = LineFlag(IXON);
      ASSERT_TRUE(on);
    }
    ChooseTransfer(s, "s", "Transmit file", file);
    std::string got = Receive(3000, 60000);
    ASSERT_GE(got.size(), 60000u);
    if (c.xoff) {
      Send("\x13");
      got += Receive(300);                 // what was on its way already
      const std::string held = Receive(8000);   // returns after 8 s of silence
      EXPECT_EQ(held.size(), 0u) << "bytes went out under XOFF";
      got += held;
      EXPECT_TRUE(s.wait_for("bytes to go", 500)) << s.capture();
      Send("\x11");
    } else {
      ::sleep(8);
      EXPECT_TRUE(s.wait_for("bytes to go", 500)) << s.capture();
    }
    got += Receive(1500);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the file did not arrive byte for byte";
    EXPECT_TRUE(s.wait_for("Transmission ready")) << s.capture();
    ASSERT_TRUE(s.send_keys({"Escape"}));
    ASSERT_TRUE(s.wait_for_gone("Transmission ready")) << s.capture();

    if (c.xoff) {
      // The monitor under XOFF: a typed key echoes at once, bytes from the
      // device still show, and the key goes out after the XON.
      Send("\x13");
      ::usleep(100000);
      const auto typed = std::chrono::steady_clock::now();
      ASSERT_TRUE(s.send_text("zq"));
      EXPECT_TRUE(s.wait_for("zq", 500)) << s.capture();
      EXPECT_LT(std::chrono::steady_clock::now() - typed, std::chrono::milliseconds(600));
      Send("still shown");
      EXPECT_TRUE(s.wait_for("still shown", 500)) << s.capture();
      EXPECT_EQ(Receive(300), "");
      Send("\x11");
      EXPECT_EQ(Receive(500), "zq");
    }
    ASSERT_TRUE(s.send_keys({"M-x"}));
    ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  }
}

}  // namespace
