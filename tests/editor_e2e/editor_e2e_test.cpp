// The editor of download in a real terminal (tmux): entering and leaving
// editor mode, the clipboard window, the DOS shell, editing a file.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/fake_com_port.h"
#include "support/download_e2e_fixture.h"
#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TmuxSession;
using test_support::WriteFile;

namespace {

class EditorE2E : public test_support::DownloadE2EFixture {
protected:
  EditorE2E() : DownloadE2EFixture("e2e_edit_") {}

  // Starts download and switches to editor mode with "Edit files", the file
  // dialog cancelled.
  void StartInEditor(TmuxSession &s) {
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
    EnterEditor(s);
    ASSERT_TRUE(s.wait_for("F2 Save")) << s.capture();
  }

};

TEST_F(EditorE2E, EditFilesCancelledLeavesEditorMenusAndAltXLeaves) {
  TmuxSession s(options());
  StartInEditor(s);
  std::string screen = s.capture();
  for (const char *text : {"File", "Edit", "Search", "Windows", "Settings", "F3 Open", "Alt-F3 Close",
                           "F5 Zoom", "F6 Next", "F10 Menu"})
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  // No window: neither a file, an untitled one nor the clipboard.
  EXPECT_EQ(screen.find("Untitled"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Clipboard"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Device: Bar Code Reader"), std::string::npos) << screen;

  // Alt-X: back to the main menus, not out of the program.
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  EXPECT_FALSE(s.exited());
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  EXPECT_EQ(s.exit_status(), 0);
}

TEST_F(EditorE2E, CloseAllHidesTheClipboardAndShowClipboardBringsItBack) {
  TmuxSession s(options());
  StartInEditor(s);
  ASSERT_TRUE(s.send_keys({"M-f", "n"}));   // File > New
  ASSERT_TRUE(s.wait_for("Untitled")) << s.capture();
  ASSERT_TRUE(s.send_text("hello"));
  ASSERT_TRUE(s.wait_for("hello")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-e", "s"}));   // Edit > Show clipboard
  ASSERT_TRUE(s.wait_for("Clipboard")) << s.capture();

  ASSERT_TRUE(s.send_keys({"M-w", "l"}));   // Windows > Close all
  ASSERT_TRUE(s.wait_for("Save untitled file?")) << s.capture();
  ASSERT_TRUE(s.send_keys({"n"}));
  ASSERT_TRUE(s.wait_for_gone("Untitled")) << s.capture();
  ASSERT_TRUE(s.wait_for_gone("Clipboard")) << s.capture();

  ASSERT_TRUE(s.send_keys({"M-e", "s"}));
  ASSERT_TRUE(s.wait_for("Clipboard")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
}

TEST_F(EditorE2E, DosShellReturnsOnExit) {
  TmuxSession s(options());
  StartInEditor(s);
  ASSERT_TRUE(s.send_keys({"M-f", "d"}));   // File > DOS shell
  ASSERT_TRUE(s.wait_for("Type EXIT to return...")) << s.capture();
  ASSERT_TRUE(s.send_text("echo shell-$((6*7))\n"));
  ASSERT_TRUE(s.wait_for("shell-42")) << s.capture();
  // Ctrl-C at the interpreter's prompt stops nothing but its own input line.
  // The interrupt flushes the terminal's pending input: type the next command
  // again until the interpreter has read it.
  ASSERT_TRUE(s.send_keys({"C-c"}));
  bool echoed = false;
  for (int attempt = 0; attempt < 5 && !echoed; ++attempt) {
    ::usleep(200 * 1000);
    ASSERT_TRUE(s.send_text("echo still-$((1+1))\n"));
    echoed = s.wait_for("still-2", 2000);
  }
  ASSERT_TRUE(echoed) << s.capture();
  ASSERT_FALSE(s.exited());
  ASSERT_TRUE(s.send_text("exit\n"));
  ASSERT_TRUE(s.wait_for("F2 Save")) << s.capture();
  ASSERT_TRUE(s.wait_for_gone("shell-42")) << s.capture();
  EXPECT_FALSE(s.exited());
}

TEST_F(EditorE2E, OpenEditSaveKeepsTheFileLineEnds) {
  const fs::path file = work_ / "PROG.TKL";
  WriteFile(file, "first\r\nsecond\r\nthird\r\n");
  TmuxSession s(options());
  StartInEditor(s);
  OpenInEditor(s, file.string(), "second");
  // Select "first" with Shift-End, copy, paste it at the start of line 2.
  ASSERT_TRUE(s.send_keys({"S-End", "C-Insert", "Down", "Home", "S-Insert"}));
  ASSERT_TRUE(s.wait_for("firstsecond")) << s.capture();
  ASSERT_TRUE(s.send_keys({"F2"}));
  const std::string expected = "first\r\nfirstsecond\r\nthird\r\n";
  for (int i = 0; i < 50 && ReadFile(file) != expected; ++i) ::usleep(100 * 1000);
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  EXPECT_EQ(ReadFile(file), expected);
}

TEST_F(EditorE2E, FilesThatCannotBeEditedAreRefusedAtOnce) {
  const fs::path fifo = work_ / "pipe.TXT";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = work_ / "huge.tkl";
  WriteFile(huge, "x");
  fs::resize_file(huge, 4ull << 30);  // sparse
  struct Case {
    std::string name;
    const char *box;  // a part of the box's text that does not wrap
  };
  TmuxSession s(options());
  StartInEditor(s);
  for (const Case &c : {Case{fifo.string(), "regular file"}, Case{"/dev/zero", "regular file"},
                        Case{huge.string(), "Not enough memory"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(s.send_keys({"F3"}));
    ASSERT_TRUE(s.wait_for("Modify file")) << s.capture();
    ASSERT_TRUE(s.send_text(c.name));
    ASSERT_TRUE(s.send_keys({"Enter"}));
    EXPECT_TRUE(s.wait_for(c.box, 1000)) << s.capture();
    ASSERT_TRUE(s.send_keys({"Escape"}));
    ASSERT_TRUE(s.wait_for_gone(c.box)) << s.capture();
    EXPECT_EQ(s.capture().find(fs::path(c.name).filename().string()), std::string::npos) << s.capture();
  }
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(EditorE2E, AFailedSaveKeepsTheEditorAtThatWindow) {
  const fs::path sub = work_ / "gone";
  fs::create_directory(sub);
  const fs::path file = sub / "P.TKL";
  WriteFile(file, "old\r\n");
  TmuxSession s(options());
  StartInEditor(s);
  OpenInEditor(s, file.string(), "old");
  ASSERT_TRUE(s.send_text("new"));
  ASSERT_TRUE(s.wait_for("newold")) << s.capture();
  fs::remove_all(sub);
  // Exit editor asks, the save fails and says why, the editor stays.
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("modified. Save?")) << s.capture();
  ASSERT_TRUE(s.send_keys({"y"}));
  ASSERT_TRUE(s.wait_for("Cannot save")) << s.capture();
  EXPECT_TRUE(s.wait_for("such file or directory")) << s.capture();
  ASSERT_TRUE(s.send_keys({"Enter"}));
  ASSERT_TRUE(s.wait_for_gone("Cannot save")) << s.capture();
  EXPECT_TRUE(s.wait_for("F2 Save")) << s.capture();
  EXPECT_TRUE(s.wait_for("newold")) << s.capture();
  EXPECT_EQ(s.capture().find("Device: Bar Code Reader"), std::string::npos) << s.capture();
  // Saving is dropped on purpose: the editor lets go.
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("modified. Save?")) << s.capture();
  ASSERT_TRUE(s.send_keys({"n"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  EXPECT_FALSE(fs::exists(sub));
}

// A colleague's group-writable file, edited by another user, stays the
// colleague's. Runs the program as nobody, so only where the test is root.
TEST_F(EditorE2E, SavingAColleaguesFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  const struct passwd *nobody = ::getpwnam("nobody");
  const struct group *nogroup = ::getgrnam("nogroup");
  if (!nobody || !nogroup) GTEST_SKIP() << "no user nobody or group nogroup";

  // The program and its directory where nobody may run and write them.
  const fs::path bin = work_ / "bin";
  fs::create_directory(bin);
  fs::copy_file(DOWNLOAD_BIN, bin / "download");
  const fs::path wrapper = work_ / "as_nobody";
  WriteFile(wrapper, "#!/bin/sh\nexec /usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                         (bin / "download").string() + " \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  for (const fs::path &p : {work_, bin}) fs::permissions(p, fs::perms::all);
  ASSERT_EQ(::chmod(com_.path().c_str(), 0666), 0);  // the fake COM1

  const fs::path file = work_ / "SHARED.TKL";
  WriteFile(file, "v1\r\n");
  ASSERT_EQ(::chown(file.c_str(), 0, nogroup->gr_gid), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);

  TmuxSession::Options o = options();
  o.program = wrapper.string();
  TmuxSession s(o);
  StartInEditor(s);
  OpenInEditor(s, file.string(), "v1");
  ASSERT_TRUE(s.send_text("v2 "));
  ASSERT_TRUE(s.wait_for("v2 v1")) << s.capture();
  ASSERT_TRUE(s.send_keys({"F2"}));
  for (int i = 0; i < 50 && ReadFile(file) != "v2 v1\r\n"; ++i) ::usleep(100 * 1000);
  EXPECT_EQ(ReadFile(file), "v2 v1\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, nogroup->gr_gid);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(ReadFile(work_ / "SHARED.bak"), "v1\r\n");
  ASSERT_TRUE(s.send_keys({"M-x"}));
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
}

}  // namespace
