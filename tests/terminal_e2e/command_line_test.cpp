// download's command line as a user meets it before the full screen: help,
// version, unknown options, and terminals that cannot show the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_run.h"
#include "support/scratch_files.h"

namespace fs = std::filesystem;
using terminal_e2e::PtyRunResult;
using terminal_e2e::RunOnPty;

namespace {

// What the usage text must tell a new user.
const char *const kUsageTopics[] = {"Usage: download", "/D", "COM1", "/dev/ttyS", "DOWNLOAD.SET",
                                    "Alt-X", "F10", "Alt-letter", "--version"};

void ExpectUsage(const std::string &text) {
  for (const char *topic : kUsageTopics) EXPECT_NE(text.find(topic), std::string::npos) << topic << "\n" << text;
}

// Nothing of the full screen happened: no settings written, no port opened,
// the terminal's modes as they were, no escape sequence sent to it.
void ExpectNothingChanged(const PtyRunResult &r) {
  EXPECT_FALSE(r.settings_written);
  EXPECT_FALSE(r.port_opened);
  EXPECT_TRUE(r.termios_kept);
  EXPECT_EQ(r.terminal.find('\033'), std::string::npos) << r.terminal;
}

TEST(CommandLine, HelpGoesToStdoutAndLeavesTheScreenAlone) {
  const std::vector<std::vector<std::string>> cases = {{"--help"}, {"-h"}, {"/D", "--help"}};
  for (const auto &args : cases) {
    SCOPED_TRACE(args.back());
    PtyRunResult r = RunOnPty(args, {{"TERM", "xterm"}});
    EXPECT_EQ(r.status, 0);
    ExpectUsage(r.terminal);
    EXPECT_EQ(r.err, "");
    ExpectNothingChanged(r);
  }
}

TEST(CommandLine, VersionLine) {
  PtyRunResult r = RunOnPty({"--version"}, {{"TERM", "xterm"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.terminal, "download Version WQRV0412\n");
  EXPECT_EQ(r.err, "");
  ExpectNothingChanged(r);
}

TEST(CommandLine, UnknownOptionsGetTheUsageOnStderr) {
  // -D is not the /D switch.
  for (const char *option : {"--bogus", "-x", "-D", "--help=all", "-"}) {
    SCOPED_TRACE(option);
    PtyRunResult r = RunOnPty({option}, {{"TERM", "xterm"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
    ExpectUsage(r.err);
    EXPECT_EQ(r.terminal, "");
    ExpectNothingChanged(r);
  }
}

// A terminal description of our own that moves nothing: a printing terminal.
std::string CompileHardcopyTerminal(const fs::path &dir) {
  const fs::path source = dir / "hardcopy.src";
  std::ofstream(source) << "hardcopy|printing terminal without cursor addressing,\n"
                           "\tam, hc, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n";
  const std::string cmd = "tic -x -o '" + (dir / "terminfo").string() + "' '" + source.string() + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0 ? (dir / "terminfo").string() : std::string();
}

TEST(CommandLine, TerminalsWithoutCursorAddressingAreRefused) {
  test_support::ScratchDir dir("hardcopy_");
  const std::string terminfo = CompileHardcopyTerminal(dir.path());
  struct Case {
    std::string term;
    std::string terminfo_dir;
  };
  std::vector<Case> cases = {{"dumb", ""}, {"no-such-terminal", ""}};
  if (!terminfo.empty()) cases.push_back({"hardcopy", terminfo});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.term);
    std::vector<std::pair<std::string, std::string>> env = {{"TERM", c.term}};
    if (!c.terminfo_dir.empty()) env.push_back({"TERMINFO", c.terminfo_dir});
    PtyRunResult r = RunOnPty({}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "download: this terminal (TERM=" + c.term + ") cannot show a full-screen program\n");
    EXPECT_EQ(r.terminal, "");
    ExpectNothingChanged(r);
  }
  if (terminfo.empty()) GTEST_SKIP() << "tic could not build a terminal description; dumb and unknown tried only";
}

// A terminal that goes away without a hang-up signal (the program is not its
// controlling process, or SIGHUP never came) reads as end of file for ever:
// the program must end as on a hang-up, not spin on it.
TEST(CommandLine, TerminalThatGoesAwayEndsTheProgramAsOnAHangUp) {
  PtyRunResult r = RunOnPty({}, {{"TERM", "xterm"}}, 6000, "Exit");
  EXPECT_EQ(r.status, 128 + SIGHUP) << r.err;
  EXPECT_TRUE(r.settings_written);
  EXPECT_TRUE(r.port_opened);
  EXPECT_LT(r.cpu_seconds, 1.0);
}

}  // namespace
