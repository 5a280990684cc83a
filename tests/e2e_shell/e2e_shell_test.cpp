// download in a real terminal (tmux): start, menus, dialogs, settings kept
// from one run to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/download_e2e_fixture.h"
#include "support/fake_com_port.h"
#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TmuxSession;

namespace {

// Adds a "sub dir" directory inside work_ to the base fixture's work directory (prefix
// "e2e_work_"). Its name has a space in it, and ChangedDirectoryIsTheNextStartsDirectory types it
// into the Change Directory prompt.
class E2EShell : public test_support::DownloadE2EFixture {
protected:
  E2EShell() : DownloadE2EFixture("e2e_work_") {}
  void SetUp() override {
    DownloadE2EFixture::SetUp();
    fs::create_directory(work_ / "sub dir");
  }
};

TEST_F(E2EShell, FamilyAboutScreenSizeAndSettingsKept) {
  TmuxSession s(options());
  ASSERT_TRUE(s.start()) << s.error();
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  EXPECT_NE(s.capture().find("Alt-X Exit"), std::string::npos);

  // Settings > Set device > JVK
  ASSERT_TRUE(s.send_keys({"M-s"}));
  ASSERT_TRUE(s.wait_for("Set device")) << s.capture();
  s.send_keys({"d"});
  ASSERT_TRUE(s.wait_for("Change device")) << s.capture();
  // Two Downs from the first entry of the device list, then Enter, choose JVK, as the status line
  // then shows.
  s.send_keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(s.wait_for("Device: JVK")) << s.capture();

  // About
  s.send_keys({"M-a"});
  s.send_keys({"a"});
  ASSERT_TRUE(s.wait_for("Terminal download program")) << s.capture();
  s.send_keys({"Enter"});
  // Waiting for the box to close before the next menu key keeps that key from landing in the About
  // box.
  ASSERT_TRUE(s.wait_for_gone("Terminal download program")) << s.capture();

  // Screen size: 43/50 lines
  s.send_keys({"M-s"});
  ASSERT_TRUE(s.wait_for("Screen size")) << s.capture();
  s.send_keys({"s"});
  ASSERT_TRUE(s.wait_for("43/50 lines")) << s.capture();
  // One Down from the current entry picks 43/50 lines.
  s.send_keys({"Down", "Enter"});
  ASSERT_TRUE(s.wait_for_gone("43/50 lines")) << s.capture();

  // Alt-F1 in JVK is the syntax check, not the converter: the menu shows it
  s.send_keys({"M-u"});
  ASSERT_TRUE(s.wait_for("Check TKL prog.")) << s.capture();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_gone("Check TKL prog.")) << s.capture();

  s.send_keys({"M-x"});
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  EXPECT_EQ(s.exit_status(), 0);

  // Kept beside the program, not in the start directory
  const fs::path set = fs::path(s.program_dir()) / "DOWNLOAD.SET";
  // One CRLF-ended value per line: the seventh line, 1, comes from the 43/50 lines choice, and the
  // eighth, 2, along with the 19200 baud, comes from choosing JVK.
  EXPECT_EQ(ReadFile(set), "0\r\n19200\r\nN\r\n8\r\n1\r\n0\r\n1\r\n2\r\n0\r\n\r\n");
  EXPECT_FALSE(fs::exists(work_ / "DOWNLOAD.SET"));

  // Read at the next start
  ASSERT_TRUE(s.restart()) << s.error();
  ASSERT_TRUE(s.wait_for("Device: JVK")) << s.capture();
  s.send_keys({"M-x"});
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
}

TEST_F(E2EShell, ChangedDirectoryIsTheNextStartsDirectory) {
  TmuxSession s(options());
  ASSERT_TRUE(s.start()) << s.error();
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  // The pane's process is the program. The Linux /proc cwd link of that process gives its working
  // directory.
  const int pid = s.pane_pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), work_);

  s.send_keys({"M-s"});
  ASSERT_TRUE(s.wait_for("Change dir.")) << s.capture();
  s.send_keys({"c"});
  ASSERT_TRUE(s.wait_for("Change Directory")) << s.capture();
  s.send_text((work_ / "sub dir").string());
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for_gone("Change Directory")) << s.capture();
  // The directory change applies to the running process at once, not only at exit.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), work_ / "sub dir");

  s.send_keys({"M-x"});
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  // Settings hold the directory in DOS form, e.g. /tmp/e2e_work_x/sub dir is expected as
  // C:\tmp\e2e_work_x\sub dir.
  std::string dos_dir = "C:" + (work_ / "sub dir").string();
  for (char &c : dos_dir)
    if (c == '/') c = '\\';
  std::string set = ReadFile(fs::path(s.program_dir()) / "DOWNLOAD.SET");
  // Found as a whole CRLF-delimited line, so the test does not fix which field holds it.
  EXPECT_NE(set.find("\r\n" + dos_dir + "\r\n"), std::string::npos) << set;

  ASSERT_TRUE(s.restart()) << s.error();
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  const int pid2 = s.pane_pid();
  // The new process starts in the saved directory, not in work_.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid2) + "/cwd"), work_ / "sub dir");
  s.send_keys({"M-x"});
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
}

TEST_F(E2EShell, MissingPortIsReportedAndStartGoesOn) {
  TmuxSession::Options o = options();
  // The first environment entry of options() holds the port path. A path that does not exist makes
  // opening the port fail.
  o.env[0].second = (work_ / "no-such-device").string();
  TmuxSession s(o);
  ASSERT_TRUE(s.start()) << s.error();
  ASSERT_TRUE(s.wait_for("Failed to open communication port.")) << s.capture();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_gone("Failed to open communication port.")) << s.capture();
  // After the error is dismissed, start-up goes on to the main screen instead of ending.
  EXPECT_NE(s.capture().find("Device: Bar Code Reader"), std::string::npos);
  s.send_keys({"M-x"});
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  EXPECT_EQ(s.exit_status(), 0);
}

}  // namespace
