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

  FakeComPort com_;
  ScratchDir scratch_;
  const std::filesystem::path work_ = scratch_.path();
};

}  // namespace test_support
