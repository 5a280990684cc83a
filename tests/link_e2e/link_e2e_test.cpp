// The program in tmux against devsim: a second program on the same port gets
// the open failure and never reaches the device; the first one's reset and
// version display go through.
#include <gtest/gtest.h>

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

}  // namespace
