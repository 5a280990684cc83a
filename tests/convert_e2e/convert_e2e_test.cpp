// The three conversions through the menus of download in a real terminal (tmux).
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Builds s repeated n times; n of zero or less gives an empty string.
std::string Repeat(const std::string &s, int n) {
  std::string r;
  while (n-- > 0) r += s;
  return r;
}

// Each test drives the real program in a tmux session started from the fixture's options. The base
// fixture's SetUp runs first, and its work_ directory holds the test files.
class E2EConvert : public test_support::DownloadE2EFixture {
protected:
  E2EConvert() : DownloadE2EFixture("e2e_convert_") {}
  void SetUp() override {
    DownloadE2EFixture::SetUp();
    // Stops before starting a session when the base SetUp already failed fatally.
    if (HasFatalFailure()) return;
    session_ = std::make_unique<TmuxSession>(options());
    ASSERT_TRUE(session_->start()) << session_->error();
    // Every test starts from the main screen for the bar code reader.
    ASSERT_TRUE(session_->wait_for("Device: Bar Code Reader")) << session_->capture();
  }
  void TearDown() override {
    // M-x leaves the program. A session that already exited, or was never created, is just
    // dropped.
    if (session_ && !session_->exited()) {
      session_->send_keys({"M-x"});
      EXPECT_TRUE(session_->wait_for_exit()) << session_->capture();
    }
    session_.reset();
  }

  // Waits for text, then sends keys.
  void At(const std::string &text, const std::vector<std::string> &keys) {
    // Keys are sent only after the text is on screen; on timeout the screen capture is shown.
    ASSERT_TRUE(session_->wait_for(text)) << "waiting for " << text << "\n" << session_->capture();
    ASSERT_TRUE(session_->send_keys(keys));
  }
  void Type(const std::string &text) { ASSERT_TRUE(session_->send_text(text)); }

  std::unique_ptr<TmuxSession> session_;
};

TEST_F(E2EConvert, DataFilesToS2) {
  // Same input as the S2 writer's worked example, so the same six records must come out, this time
  // through the menus.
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
  // Escape closes the box; waiting for it to go means the program is done before the file is read.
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
  // The work file in the program directory is gone after a successful conversion.
  EXPECT_FALSE(fs::exists(fs::path(session_->program_dir()) / "DOWNLOAD.TMP"));
}

TEST_F(E2EConvert, ProgramCheckedAndConverted) {
  // The checker goes into the program directory as GRAMBCR.EXE, where this test expects the
  // program to run it.
  fs::copy_file(FAKE_CHECKER, fs::path(session_->program_dir()) / "GRAMBCR.EXE");
  WriteFile(work_ / "bad.tkl", "A=1\r\nERROR\r\n");
  WriteFile(work_ / "good.tkl", "A = 1 : remark\r\n");

  At("Device: Bar Code Reader", {"M-F1"});
  At("Input file name", {});
  Type((work_ / "bad.tkl").string());
  session_->send_keys({"Enter"});
  // M-y answers Yes and opens the editor with the report.
  At("There are syntax errors", {"M-y"});
  // editor mode: the report and the program side by side
  ASSERT_TRUE(session_->wait_for("Syntax error in line 2")) << session_->capture();
  ASSERT_TRUE(session_->wait_for("F2 Save")) << session_->capture();
  EXPECT_NE(session_->capture().find("ERROR"), std::string::npos) << session_->capture();
  // M-x leaves the editor back to the main screen.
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
  // The first file has CR LF ends plus S0 and S8 lines; the second has LF only.
  WriteFile(work_ / "one.s2", "S00600004844521B\r\nS20781C00061626391\r\nS804000000FB\r\n");
  WriteFile(work_ / "two.s2", "S20500000000FA\n");
  // An existing output makes the program ask before overwriting.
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
  // The output gets its own header line with LF, then only the S2 lines, each with the line end it
  // had in its input.
  EXPECT_EQ(ReadFile(work_ / "out.s2"),
            "S00600004844521B\nS20781C00061626391\r\nS20500000000FA\n");
}

TEST_F(E2EConvert, AnExistingOutputIsKeptUnlessTheUserSaysYes) {
  WriteFile(work_ / "a.dat", "abc\r\n");
  WriteFile(work_ / "firmware.s2", "11 KB of firmware");
  // Goes from the main screen to the overwrite question and leaves it waiting for a button.
  const auto to_output = [&] {
    At("Device: Bar Code Reader", {"M-F2"});
    At("Select data files", {});
    Type("a.dat");
    session_->send_keys({"Enter", "Tab", "Tab", "Tab", "Tab", "Space"});
    At("Output file name", {});
    Type((work_ / "firmware.s2").string());
    session_->send_keys({"Enter"});
    ASSERT_TRUE(session_->wait_for("File already exists")) << session_->capture();
  };
  // No: the output dialog again, cancelled there.
  to_output();
  // Focus starts on Yes. Two Tabs reach the button that leads back to the output dialog; one Tab
  // reaches the one that ends the conversion.
  session_->send_keys({"Tab", "Tab", "Space"});
  At("Output file name", {"Escape"});
  ASSERT_TRUE(session_->wait_for_gone("Output file name")) << session_->capture();
  EXPECT_EQ(ReadFile(work_ / "firmware.s2"), "11 KB of firmware");
  // Cancel: the conversion ends.
  to_output();
  session_->send_keys({"Tab", "Space"});
  ASSERT_TRUE(session_->wait_for_gone("File already exists")) << session_->capture();
  // The short wait shows that no success box appears.
  EXPECT_FALSE(session_->wait_for("Conversion ready.", 300));
  EXPECT_EQ(ReadFile(work_ / "firmware.s2"), "11 KB of firmware");
  EXPECT_FALSE(fs::exists(fs::path(session_->program_dir()) / "DOWNLOAD.TMP"));
  // Yes: replaced.
  to_output();
  session_->send_keys({"Enter"});
  At("Conversion ready.", {"Escape"});
  ASSERT_TRUE(session_->wait_for_gone("Conversion ready.")) << session_->capture();
  // The first 18 characters are the 17-character header line with its LF, then the S of the first
  // record.
  EXPECT_EQ(ReadFile(work_ / "firmware.s2").substr(0, 18), "S00600004844521B\nS");
}

TEST_F(E2EConvert, WorkFileLinkOwnNameAndTheAddressLimit) {
  const fs::path prog_dir = session_->program_dir();
  fs::copy_file(FAKE_CHECKER, prog_dir / "GRAMBCR.EXE");
  const fs::path victim = work_ / "notes.txt";
  WriteFile(victim, "the victim's notes");
  // DOWNLOAD.TMP in the program directory is made a link to notes.txt before any conversion.
  fs::create_symlink(victim, prog_dir / "DOWNLOAD.TMP");
  WriteFile(work_ / "good.tkl", "A = 1\r\n");
  // "A" and CR per line: 0x814000 + the compacted size passes 0x1000000.
  std::string big;
  // Each "A\r\n" compacts to 2 bytes. 0x1000000 - 0x814000 = 0x7EC000, so 0x3F6000 + 1 lines give
  // 0x7EC002 bytes, two past the 24-bit limit.
  for (std::size_t i = 0; i < (0x1000000 - 0x814000) / 2 + 1; ++i) big += "A\r\n";
  WriteFile(work_ / "big.tkl", big);

  const auto convert = [&](const fs::path &tkl, const fs::path &output) {
    At("Device: Bar Code Reader", {"M-F1"});
    At("Input file name", {});
    Type(tkl.string());
    session_->send_keys({"Enter"});
    // C-y clears the proposed name before the output name is typed.
    At("Output file name", {"C-y"});
    Type(output.string());
    session_->send_keys({"Enter"});
  };
  // The work file by its own name: refused, the output dialog again.
  convert(work_ / "good.tkl", prog_dir / "DOWNLOAD.TMP");
  // The refusal box is closed, then the output dialog comes back and is cancelled.
  At("The outputfile is already in use", {"Escape"});
  ASSERT_TRUE(session_->wait_for_gone("already in use")) << session_->capture();
  At("Output file name", {"Escape"});
  ASSERT_TRUE(session_->wait_for_gone("Output file name")) << session_->capture();
  // The planted link is replaced, never followed.
  fs::remove(prog_dir / "DOWNLOAD.TMP");
  // Recreated so a link is in place when a conversion does start.
  fs::create_symlink(victim, prog_dir / "DOWNLOAD.TMP");
  convert(work_ / "good.tkl", work_ / "good.s2");
  At("Conversion ready.", {"Escape"});
  ASSERT_TRUE(session_->wait_for_gone("Conversion ready.")) << session_->capture();
  // notes.txt is unchanged, so the work file was written without going through the link.
  EXPECT_EQ(ReadFile(victim), "the victim's notes");
  // Count 08 is 3 address, 4 data and 1 checksum bytes. 08+81+40+00+41+3D+31+0D = 0x185, and the
  // low byte 85 inverted gives 7A.
  EXPECT_EQ(ReadFile(work_ / "good.s2"), "S00600004844521B\nS208814000413D310D7A\n");
  // Too large for 24-bit addresses: refused, no output.
  convert(work_ / "big.tkl", work_ / "big.s2");
  // The longer wait leaves time for the program to work through the large input.
  ASSERT_TRUE(session_->wait_for("Program too large for the device", 20000)) << session_->capture();
  session_->send_keys({"Escape"});
  ASSERT_TRUE(session_->wait_for_gone("Program too large")) << session_->capture();
  // No output file is created at all.
  EXPECT_FALSE(fs::exists(work_ / "big.s2"));
}

TEST_F(E2EConvert, ChecksumOfAFifoOrADeviceIsRefusedAtOnce) {
  // A FIFO and /dev/zero both exist but neither is a regular file.
  ASSERT_EQ(::mkfifo((work_ / "pipe.s2").c_str(), 0600), 0);
  for (const std::string &name : {(work_ / "pipe.s2").string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    At("Device: Bar Code Reader", {"M-F5"});
    At("Checksum file", {});
    Type(name);
    session_->send_keys({"Enter"});
    // The 1000 ms limit shows the refusal comes without reading: a FIFO with no writer would
    // block, and /dev/zero never ends.
    ASSERT_TRUE(session_->wait_for("regular file", 1000)) << session_->capture();
    session_->send_keys({"Escape"});  // the box; then the file dialog again
    ASSERT_TRUE(session_->wait_for_gone("regular file")) << session_->capture();
    At("Checksum file", {"Escape"});
    ASSERT_TRUE(session_->wait_for_gone("Checksum file")) << session_->capture();
    // No checksum result was shown.
    EXPECT_EQ(session_->capture().find("The checksum"), std::string::npos);
  }
}

}  // namespace
