// The program in tmux against devsim: a second program on the same port gets
// the open failure and never reaches the device; the first one's reset and
// version display go through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "devsim_process.h"
#include "support/tmux_session.h"

namespace {

using test_support::TmuxSession;

std::vector<std::string> HostFrames(const DevsimProcess &sim) {
  std::vector<std::string> frames;
  for (const auto &line : sim.transcriptLines())
    if (line.rfind("H> ", 0) == 0) frames.push_back(line.substr(3));
  return frames;
}

TmuxSession::Options On(const std::string &com1) {
  TmuxSession::Options o;
  o.program = DOWNLOAD_BIN;
  o.env = {{"COM1", com1}};
  return o;
}

TEST(LinkE2E, SecondProgramOnTheSamePortIsRefused) {
  DevsimProcess sim("bcr");
  ASSERT_TRUE(sim.started()) << sim.error();

  TmuxSession first(On(sim.path()));
  ASSERT_TRUE(first.start()) << first.error();
  ASSERT_TRUE(first.wait_for("Alt-X")) << first.capture();
  EXPECT_EQ(first.capture().find("Failed to open"), std::string::npos) << first.capture();

  TmuxSession second(On(sim.path()));
  ASSERT_TRUE(second.start()) << second.error();
  ASSERT_TRUE(second.wait_for("Failed to open communication port.")) << second.capture();
  second.send_keys({"Escape"});
  ASSERT_TRUE(second.wait_for_gone("Failed to open")) << second.capture();
  // Its device commands report the missing device at once instead of waiting.
  second.send_keys({"M-r"});
  ASSERT_TRUE(second.wait_for("Device does not respond.", 3000)) << second.capture();
  second.send_keys({"Escape"});
  ASSERT_TRUE(second.wait_for_gone("Device does not respond.")) << second.capture();
  second.send_keys({"M-x"});
  ASSERT_TRUE(second.wait_for_exit()) << second.capture();

  // The first program still owns the port and talks to the device.
  first.send_keys({"M-r"});
  ASSERT_TRUE(first.wait_for("Reset was successful.")) << first.capture();
  first.send_keys({"Escape"});
  ASSERT_TRUE(first.wait_for_gone("Reset was successful.")) << first.capture();
  first.send_keys({"M-v"});
  ASSERT_TRUE(first.wait_for("ROM version       : QVX 3.11 M0912")) << first.capture();
  EXPECT_TRUE(first.wait_for("TKL state         : Enabled")) << first.capture();
  first.send_keys({"Escape"});
  ASSERT_TRUE(first.wait_for_gone("ROM version")) << first.capture();
  first.send_keys({"M-x"});
  ASSERT_TRUE(first.wait_for_exit()) << first.capture();

  sim.stop();
  EXPECT_EQ(HostFrames(sim), (std::vector<std::string>{"1B584C540A0D", "1B5A310D"}));
}

// Runs the program as an unprivileged user, as an ordinary user meets the
// port; empty when the test cannot (not root, or no setpriv).
std::vector<std::string> Unprivileged() {
  if (::getuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

// An ordinary user starts the program on a port again after the last run
// ended, with Alt-X or by a signal: the port was left free (no exclusive
// mode on the tty), so the next run opens it and reaches the device.
TEST(LinkE2E, PortIsReleasedForTheNextRun) {
  const auto as_user = Unprivileged();
  if (as_user.empty()) GTEST_SKIP() << "needs root to start the program as an unprivileged user";
  DevsimProcess sim("bcr");
  ASSERT_TRUE(sim.started()) << sim.error();
  ASSERT_EQ(::chmod(sim.path().c_str(), 0666), 0);
  TmuxSession::Options o = On(sim.path());
  o.wrapper = as_user;
  TmuxSession s(o);
  ASSERT_TRUE(s.start()) << s.error();
  struct Ending {
    const char *name;
    bool by_signal;
  } endings[] = {{"Alt-X", false}, {"SIGTERM", true}, {"SIGHUP", true}, {"Alt-X again", false}};
  int run = 0;
  for (const auto &e : endings) {
    SCOPED_TRACE(e.name);
    if (run++ > 0) {
      ASSERT_TRUE(s.restart()) << s.error();
    }
    ASSERT_TRUE(s.wait_for("Alt-X")) << s.capture();
    ASSERT_EQ(s.capture().find("Failed to open"), std::string::npos) << s.capture();
    s.send_keys({"M-r"});
    ASSERT_TRUE(s.wait_for("Reset was successful.")) << s.capture();
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_gone("Reset was successful.")) << s.capture();
    if (e.by_signal) {
      const int pid = s.pane_pid();
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, e.name[3] == 'T' ? SIGTERM : SIGHUP), 0);
    } else {
      s.send_keys({"M-x"});
    }
    ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  }
  // The last run still reached the device.
  ASSERT_TRUE(s.restart()) << s.error();
  ASSERT_TRUE(s.wait_for("Alt-X")) << s.capture();
  EXPECT_EQ(s.capture().find("Failed to open"), std::string::npos) << s.capture();
  s.send_keys({"M-x"});
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
}

// The open failure names the device and the reason below its first line; the
// RS232 parameters dialog shows the device COM1 stands for.
TEST(LinkE2E, OpenFailureSaysWhichDeviceAndWhy) {
  const auto as_user = Unprivileged();
  if (as_user.empty()) GTEST_SKIP() << "needs root to start the program as an unprivileged user";
  DevsimProcess locked("bcr");
  ASSERT_TRUE(locked.started()) << locked.error();
  ASSERT_EQ(::chmod(locked.path().c_str(), 0), 0);
  struct Case {
    std::string device;
    std::vector<std::string> reason;  // the reason's text, as the box wraps it
  } cases[] = {
      {"/nonexistent/ttyUSB7", {"No such file or directory"}},
      {locked.path(), {"Permission denied", "add your user to", "(often dialout)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.device);
    TmuxSession::Options o = On(c.device);
    o.wrapper = as_user;
    TmuxSession s(o);
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.wait_for("Failed to open communication port.")) << s.capture();
    const std::string screen = s.capture();
    const size_t first = screen.find("Failed to open communication port.");
    const size_t device = screen.find(c.device + ":");
    ASSERT_NE(device, std::string::npos) << screen;
    EXPECT_LT(first, device) << "the device comes below the first line\n" << screen;
    for (const auto &part : c.reason) EXPECT_NE(screen.find(part), std::string::npos) << part << "\n" << screen;
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_gone("Failed to open")) << s.capture();
    s.send_keys({"M-s", "r"});
    ASSERT_TRUE(s.wait_for("RS232 parameters")) << s.capture();
    EXPECT_TRUE(s.wait_for("COM1 = " + c.device)) << s.capture();
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_gone("RS232 parameters")) << s.capture();
    s.send_keys({"Escape"});   // the failure box again: the port is reopened after the dialog
    s.send_keys({"M-x"});
    ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  }
}

}  // namespace
