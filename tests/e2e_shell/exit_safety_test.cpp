// download ended by the user or by a signal, in a real terminal (tmux): the
// settings and the unsaved editor text it keeps, the boxes it shows, and the
// terminal and port it gives back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/download_e2e_fixture.h"
#include "support/fake_com_port.h"
#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TmuxSession;
using test_support::WriteFile;

namespace {

// The process exists and has not ended (a zombie has ended).
bool Running(int pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

const std::string kDefaultSettings = "0\r\n9600\r\nN\r\n8\r\n1\r\n0\r\n0\r\n0\r\n0\r\n\r\n";
const std::string kJvkSettings = "0\r\n19200\r\nN\r\n8\r\n1\r\n0\r\n0\r\n2\r\n0\r\n\r\n";

// download copied into a directory of the test's own (where it keeps
// DOWNLOAD.SET), run by a small shell in the pane that records `stty -a` of
// the pane's terminal before and after the program and passes its status on.
class ExitSafetyE2E : public test_support::DownloadE2EFixture {
protected:
  ExitSafetyE2E() : DownloadE2EFixture("e2e_exit_"), program_dir_("e2e_exit_prog_") {}

  void SetUp() override {
    DownloadE2EFixture::SetUp();
    ASSERT_FALSE(program_dir_.path().empty());
    fs::copy_file(DOWNLOAD_BIN, prog_ / "download");
  }

  // runner: what the program is started under (e.g. setpriv ...), or empty.
  TmuxSession::Options wrapped(const std::string &runner = "") const {
    TmuxSession::Options o = options();
    o.program = "/bin/sh";
    o.program_name = "run.sh";
    const std::string d = "'" + prog_.string() + "/";
    o.args = {"-c", "stty -a >" + d + "stty.before'; " + runner + " " + d + "download'; rc=$?; stty -a >" + d +
                        "stty.after'; exit $rc"};
    return o;
  }

  // The program's process id, found by its file (-1 when it is not running).
  int program_pid() const {
    const fs::path exe = prog_ / "download";
    for (int tries = 0; tries < 50; ++tries) {
      std::error_code ec;
      for (const auto &entry : fs::directory_iterator("/proc", ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(entry.path() / "exe", link_ec) == exe) return std::stoi(entry.path().filename());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return -1;
  }

  // Main menus up, no box in the way.
  void StartMain(TmuxSession &s) {
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
    EXPECT_EQ(s.capture().find("Failed to open communication port."), std::string::npos) << s.capture();
  }

  void ChooseJvk(TmuxSession &s) {
    ASSERT_TRUE(s.send_keys({"M-s"}));
    ASSERT_TRUE(s.wait_for("Set device")) << s.capture();
    ASSERT_TRUE(s.send_keys({"d"}));
    ASSERT_TRUE(s.wait_for("Change device")) << s.capture();
    ASSERT_TRUE(s.send_keys({"Down", "Down", "Enter"}));
    ASSERT_TRUE(s.wait_for("Device: JVK")) << s.capture();
  }

  void ExpectTerminalAsBefore() {
    const std::string before = ReadFile(prog_ / "stty.before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(ReadFile(prog_ / "stty.after"), before);
  }

  test_support::ScratchDir program_dir_;
  const fs::path prog_ = program_dir_.path();
  const fs::path set_file_ = prog_ / "DOWNLOAD.SET";
};

TEST_F(ExitSafetyE2E, SettingsThatCannotBeSavedAreReportedAndEscEnds) {
  // Neither replaceable nor writable in place.
  fs::create_directories(set_file_ / "inside");
  TmuxSession s(wrapped());
  StartMain(s);
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Error while saving settings")) << s.capture();
  EXPECT_FALSE(s.exited());
  ASSERT_TRUE(s.send_keys({"Escape"}));
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  EXPECT_EQ(s.exit_status(), 0);
  ExpectTerminalAsBefore();
}

TEST_F(ExitSafetyE2E, NulSettingsFileGivesDefaultsOpensThePortAndIsCleanAtExit) {
  WriteFile(set_file_, std::string(200, '\0'));
  TmuxSession s(wrapped());
  StartMain(s);
  // The port is open: the program holds its lock.
  const int fd = ::open(com_.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(ReadFile(set_file_), kDefaultSettings);
}

// An install in a directory only root may write, with a settings file the
// user may write: the settings go into that file.
TEST_F(ExitSafetyE2E, UnprivilegedUserSavesIntoWritableFileOfReadOnlyDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  const passwd *nobody = ::getpwnam("nobody");
  const group *nogroup = ::getgrnam("nogroup");
  if (nobody == nullptr || nogroup == nullptr) GTEST_SKIP() << "no user nobody or group nogroup";

  WriteFile(set_file_, kDefaultSettings);
  ASSERT_EQ(::chown(set_file_.c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
  ASSERT_EQ(::chmod(set_file_.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(prog_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(work_.c_str(), 0755), 0);
  ASSERT_EQ(::chown(com_.path().c_str(), nobody->pw_uid, nogroup->gr_gid), 0);

  TmuxSession s(wrapped("/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups"));
  StartMain(s);
  // Screen size 43/50 lines: a change that leaves the port as it is.
  ASSERT_TRUE(s.send_keys({"M-s"}));
  ASSERT_TRUE(s.wait_for("Screen size")) << s.capture();
  ASSERT_TRUE(s.send_keys({"s"}));
  ASSERT_TRUE(s.wait_for("43/50 lines")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Down", "Enter"}));
  ASSERT_TRUE(s.wait_for_gone("43/50 lines")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(ReadFile(set_file_), "0\r\n9600\r\nN\r\n8\r\n1\r\n0\r\n1\r\n0\r\n0\r\n\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(set_file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ExpectTerminalAsBefore();
}

// Each stop signal, with a modified file and a modified untitled window open:
// the texts are kept byte for byte, the changed family is saved, the terminal
// is as before and the status is 128 + the signal.
TEST_F(ExitSafetyE2E, StopSignalsKeepEditorTextSettingsAndTerminal) {
  struct Case {
    int sig;
    bool earlier_untitled_save;  // an untitled.save from before: the next number is used
    bool planted_link;           // <name>.save a link to another file: removed, not followed
  } cases[] = {{SIGTERM, false, false}, {SIGHUP, true, false}, {SIGQUIT, false, true}, {SIGINT, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    const fs::path file = work_ / ("prog" + std::to_string(c.sig) + ".tkl");
    WriteFile(file, "line one\nline two\n");
    fs::remove(set_file_);
    fs::remove(work_ / "untitled.save");
    fs::remove(work_ / "untitled.1.save");
    if (c.earlier_untitled_save) WriteFile(work_ / "untitled.save", "earlier");
    const fs::path victim = work_ / "victim.txt";
    if (c.planted_link) {
      WriteFile(victim, "not yours");
      fs::create_symlink(victim, file.string() + ".save");
    }

    TmuxSession s(wrapped());
    StartMain(s);
    ChooseJvk(s);
    ASSERT_TRUE(s.send_keys({"M-u"}));
    ASSERT_TRUE(s.wait_for("Edit files")) << s.capture();
    ASSERT_TRUE(s.send_keys({"e"}));
    ASSERT_TRUE(s.wait_for("Modify file")) << s.capture();
    ASSERT_TRUE(s.send_text(file.string()));
    ASSERT_TRUE(s.send_keys({"Enter"}));
    ASSERT_TRUE(s.wait_for("line two")) << s.capture();
    ASSERT_TRUE(s.send_text("X"));
    ASSERT_TRUE(s.wait_for("Xline one")) << s.capture();
    ASSERT_TRUE(s.send_keys({"M-f", "n"}));
    ASSERT_TRUE(s.wait_for("Untitled")) << s.capture();
    ASSERT_TRUE(s.send_text("fresh"));
    ASSERT_TRUE(s.send_keys({"Enter"}));
    ASSERT_TRUE(s.send_text("text"));
    ASSERT_TRUE(s.wait_for("text")) << s.capture();

    const int pid = program_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, c.sig), 0);
    ASSERT_TRUE(s.wait_for_exit()) << s.capture();
    EXPECT_EQ(s.exit_status(), 128 + c.sig);

    EXPECT_EQ(ReadFile(file.string() + ".save"), "Xline one\nline two\n");
    if (c.planted_link) {
      EXPECT_FALSE(fs::is_symlink(file.string() + ".save"));
      EXPECT_EQ(ReadFile(victim), "not yours");
    }
    EXPECT_EQ(ReadFile(file), "line one\nline two\n");
    // A new text has DOS line ends.
    const fs::path untitled = work_ / (c.earlier_untitled_save ? "untitled.1.save" : "untitled.save");
    EXPECT_EQ(ReadFile(untitled), "fresh\r\ntext");
    if (c.earlier_untitled_save) {
      EXPECT_EQ(ReadFile(work_ / "untitled.save"), "earlier");
    }
    EXPECT_EQ(ReadFile(set_file_), kJvkSettings);
    ExpectTerminalAsBefore();
  }
}

// The terminal itself goes away (its window closed): the hang-up keeps the
// text and the settings as the signal does.
TEST_F(ExitSafetyE2E, ClosedTerminalKeepsEditorTextAndSettings) {
  TmuxSession s(wrapped());
  StartMain(s);
  ChooseJvk(s);
  EnterEditor(s);
  ASSERT_TRUE(s.send_keys({"M-f", "n"}));
  ASSERT_TRUE(s.wait_for("Untitled")) << s.capture();
  ASSERT_TRUE(s.send_text("kept"));
  ASSERT_TRUE(s.wait_for("kept")) << s.capture();
  const int pid = program_pid();
  ASSERT_GT(pid, 0);

  s.kill();  // the tmux server and with it the terminal
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (Running(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(Running(pid)) << "the program is still running";
  EXPECT_EQ(ReadFile(work_ / "untitled.save"), "kept");
  EXPECT_EQ(ReadFile(set_file_), kJvkSettings);
}

// A signal while the program waits for a device's answer ends it at once,
// not after the time-out.
TEST_F(ExitSafetyE2E, StopSignalDuringADeviceWaitEndsTheProgramAtOnce) {
  TmuxSession s(wrapped());
  StartMain(s);
  ASSERT_TRUE(s.send_keys({"M-r"}));  // Reset device: nothing answers on the fake port
  ASSERT_TRUE(s.wait_for("Resetting device")) << s.capture();
  const int pid = program_pid();
  ASSERT_GT(pid, 0);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(s.wait_for_exit(2500)) << s.capture();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(2500));
  EXPECT_EQ(s.exit_status(), 128 + SIGTERM);
  EXPECT_EQ(ReadFile(set_file_), kDefaultSettings);
  // The line and its lock are free again.
  const int fd = ::open(com_.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  ExpectTerminalAsBefore();
}

// An Esc pressed while the program is busy (here the error beep of a bad S2
// file) does not close the box that reports the result.
TEST_F(ExitSafetyE2E, KeysTypedWhileBusyDoNotAnswerTheResultBox) {
  const fs::path bad = work_ / "bad.s2";
  WriteFile(bad, "S2XX not a record\n");
  TmuxSession s(wrapped());
  StartMain(s);
  ASSERT_TRUE(s.send_keys({"M-F5"}));  // Checksum S2 file
  ASSERT_TRUE(s.wait_for("Checksum file")) << s.capture();
  ASSERT_TRUE(s.send_text(bad.string()));
  ASSERT_TRUE(s.send_keys({"Enter"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(s.send_keys({"Escape"}));  // during the 1.1 s beep
  ASSERT_TRUE(s.wait_for("Invalid S2 record")) << s.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(s.capture().find("Invalid S2 record"), std::string::npos) << s.capture();
  // A key pressed once the box is there closes it.
  ASSERT_TRUE(s.send_keys({"Escape"}));
  ASSERT_TRUE(s.wait_for_gone("Invalid S2 record")) << s.capture();

  // Without a busy time, keys typed ahead stay: after a pause in the file
  // prompt, Enter gives an error box at once ("File not found", then the
  // prompt again) and the Esc typed with it closes that box.
  ASSERT_TRUE(s.send_keys({"M-F5"}));
  ASSERT_TRUE(s.wait_for("Checksum file")) << s.capture();
  for (bool typed_ahead : {false, true}) {
    SCOPED_TRACE(typed_ahead ? "Esc typed with Enter" : "Esc once the box is there");
    ASSERT_TRUE(s.send_text((work_ / "missing.s2").string()));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (typed_ahead) {
      ASSERT_TRUE(s.send_keys({"Enter", "Escape"}));
    } else {
      ASSERT_TRUE(s.send_keys({"Enter"}));
      ASSERT_TRUE(s.wait_for(" Error ")) << s.capture();
      ASSERT_TRUE(s.send_keys({"Escape"}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::string screen = s.capture();
    EXPECT_EQ(screen.find(" Error "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Checksum file"), std::string::npos) << screen;
  }
  ASSERT_TRUE(s.send_keys({"Escape"}));
  ASSERT_TRUE(s.wait_for_gone("Checksum file")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  EXPECT_EQ(s.exit_status(), 0);
}

}  // namespace
