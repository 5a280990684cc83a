// The three conversions through the menus of download in a real terminal (tmux).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/download_e2e_fixture.h"
#include "support/fake_com_port.h"
#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TmuxSession;
using test_support::WriteFile;

namespace {

std::string Repeat(const std::string &s, int n) {
  std::string r;
  while (n-- > 0) r += s;
  return r;
}

class E2EConvert : public test_support::DownloadE2EFixture {
protected:
  E2EConvert() : DownloadE2EFixture("e2e_convert_") {}
  void SetUp() override {
    DownloadE2EFixture::SetUp();
    if (HasFatalFailure()) return;
    session_ = std::make_unique<TmuxSession>(options());
    ASSERT_TRUE(session_->start()) << session_->error();
    ASSERT_TRUE(session_->wait_for("Device: Bar Code Reader")) << session_->capture();
  }
  void TearDown() override {
    if (session_ && !session_->exited()) {
      session_->send_keys({"M-x"});
      EXPECT_TRUE(session_->wait_for_exit()) << session_->capture();
    }
    session_.reset();
  }

  // Waits for text, then sends keys.
  void At(const std::string &text, const std::vector<std::string> &keys) {
    ASSERT_TRUE(session_->wait_for(text)) << "waiting for " << text << "\n" << session_->capture();
    ASSERT_TRUE(session_->send_keys(keys));
  }
  void Type(const std::string &text) { ASSERT_TRUE(session_->send_text(text)); }

  std::unique_ptr<TmuxSession> session_;
};

TEST_F(E2EConvert, DataFilesToS2) {
  WriteFile(work_ / "a.dat", "abc\r\n");
  At("Device: Bar Code Reader", {"M-F2"});
  At("Select data files", {});
  Type("a.dat");
  session_->send_keys({"Enter"});  // Insert, with the proposed ID A
  // to the "OK" button: ID line, file list, Insert, OK
  session_->send_keys({"Tab", "Tab", "Tab", "Tab", "Space"});
  At("Output file name", {});
  Type((work_ / "out.s2").string());
  session_->send_keys({"Enter"});
  At("Conversion ready.", {"Escape"});
  ASSERT_TRUE(session_->wait_for_gone("Conversion ready.")) << session_->capture();

  const std::string ff14 = Repeat("FF", 14), ff18 = Repeat("FF", 18);
  EXPECT_EQ(ReadFile(work_ / "out.s2"), "S00600004844521B\n"
                                        "S21681C0000068006C" + ff14 + "E2\n"
                                        "S21681C012" + ff18 + "A8\n"
                                        "S21681C024" + ff18 + "96\n"
                                        "S21681C036" + ff18 + "84\n"
                                        "S21681C048" + ff18 + "72\n"
                                        "S21681C05A" + ff14 + "616263FF37\n");
  EXPECT_FALSE(fs::exists(fs::path(session_->program_dir()) / "DOWNLOAD.TMP"));
}

TEST_F(E2EConvert, ProgramCheckedAndConverted) {
  fs::copy_file(FAKE_CHECKER, fs::path(session_->program_dir()) / "GRAMBCR.EXE");
  WriteFile(work_ / "bad.tkl", "A=1\r\nERROR\r\n");
  WriteFile(work_ / "good.tkl", "A = 1 : remark\r\n");

  At("Device: Bar Code Reader", {"M-F1"});
  At("Input file name", {});
  Type((work_ / "bad.tkl").string());
  session_->send_keys({"Enter"});
  At("There are syntax errors", {"M-y"});
  // editor mode: the report and the program side by side
  ASSERT_TRUE(session_->wait_for("Syntax error in line 2")) << session_->capture();
  ASSERT_TRUE(session_->wait_for("F2 Save")) << session_->capture();
  EXPECT_NE(session_->capture().find("ERROR"), std::string::npos) << session_->capture();
  session_->send_keys({"M-x"});
  ASSERT_TRUE(session_->wait_for("Device: Bar Code Reader")) << session_->capture();

  session_->send_keys({"M-F1"});
  At("Input file name", {});
  Type((work_ / "good.tkl").string());
  session_->send_keys({"Enter"});
  At("Output file name", {"Enter"});  // the proposed good.S2
  At("Conversion ready.", {"Escape"});
  ASSERT_TRUE(session_->wait_for_gone("Conversion ready.")) << session_->capture();
  // "A=1" CR at 0x814000
  EXPECT_EQ(ReadFile(work_ / "good.S2"), "S00600004844521B\nS208814000413D310D7A\n");
}

TEST_F(E2EConvert, CombineTwoFiles) {
  WriteFile(work_ / "one.s2", "S00600004844521B\r\nS20781C00061626391\r\nS804000000FB\r\n");
  WriteFile(work_ / "two.s2", "S20500000000FA\n");
  WriteFile(work_ / "out.s2", "old");
  At("Device: Bar Code Reader", {"M-F6"});
  At("Input file name", {});
  Type((work_ / "one.s2").string());
  session_->send_keys({"Enter"});
  At("Input file name", {});
  Type((work_ / "two.s2").string());
  session_->send_keys({"Enter"});
  At("Output file name", {});
  Type((work_ / "out.s2").string());
  session_->send_keys({"Enter"});
  At("Overwrite it ?", {"Enter"});  // Yes
  At("Ready", {"Enter"});
  ASSERT_TRUE(session_->wait_for_gone("Ready")) << session_->capture();
  EXPECT_EQ(ReadFile(work_ / "out.s2"),
            "S00600004844521B\nS20781C00061626391\r\nS20500000000FA\n");
}

}  // namespace
