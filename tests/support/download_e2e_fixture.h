// What every end-to-end test of the full-screen program starts from: a fake
// COM1, a scratch working directory, and the options to run the program built
// as DOWNLOAD_BIN there in tmux.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fake_com_port.h"
#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace test_support {

class DownloadE2EFixture : public ::testing::Test {
protected:
  explicit DownloadE2EFixture(const std::string &scratch_prefix) : scratch_(scratch_prefix) {}

  void SetUp() override {
    ASSERT_FALSE(com_.path().empty());
    ASSERT_FALSE(work_.empty());
  }

  // COM1 on the fake port, started in the scratch directory; the DOS shell
  // command finds /bin/sh.
  TmuxSession::Options options() const {
    TmuxSession::Options o;
    o.program = DOWNLOAD_BIN;
    o.env = {{"COM1", com_.path()}, {"COMSPEC", ""}, {"SHELL", "/bin/sh"}};
    o.start_dir = work_.string();
    return o;
  }

  // From the main menus into the editor through "Edit files", its file
  // dialog cancelled.
  static void EnterEditor(TmuxSession &s) {
    ASSERT_TRUE(s.send_keys({"M-u"}));
    ASSERT_TRUE(s.wait_for("Edit files")) << s.capture();
    ASSERT_TRUE(s.send_keys({"e"}));
    ASSERT_TRUE(s.wait_for("Modify file")) << s.capture();
    ASSERT_TRUE(s.send_keys({"Escape"}));
    ASSERT_TRUE(s.wait_for_gone("Modify file")) << s.capture();
  }

  // In the editor: F3, the file's name, Enter; then waits for shown.
  static void OpenInEditor(TmuxSession &s, const std::string &file, const std::string &shown, int timeout_ms = 5000) {
    ASSERT_TRUE(s.send_keys({"F3"}));
    ASSERT_TRUE(s.wait_for("Modify file")) << s.capture();
    ASSERT_TRUE(s.send_text(file));
    ASSERT_TRUE(s.send_keys({"Enter"}));
    ASSERT_TRUE(s.wait_for(shown, timeout_ms)) << s.capture();
  }

  FakeComPort com_;
  ScratchDir scratch_;
  const std::filesystem::path work_ = scratch_.path();
};

}  // namespace test_support
