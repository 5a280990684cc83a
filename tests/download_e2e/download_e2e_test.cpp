// The download command end to end: the application object on the test
// screen, the file chosen through the dialog, the device played by devsim.
// What reached the device is read back from the simulator's transcript and
// flash dump.
#include <cctype>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devsim_process.h"
#include "dos/speaker.h"
#include "link/frames.h"
#include "link/serial_port.h"
#include "loader/download_steps.h"
#include "loader/s2_markers.h"
#include "loader/s2_test_files.h"
#include "shell/startup.h"
#include "shell/app.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/tv.h"

namespace fs = std::filesystem;
using tv::test::pushCommand;
using tv::test::pushKey;
using tv::test::pushText;

namespace {

// Hex of the bytes, two digits each, in the form the simulator's "H> " transcript lines use, so
// frames can be compared as strings.
std::string Hex(const std::vector<uint8_t> &bytes) {
  std::string s;
  for (uint8_t b : bytes) s += Hex2(b);
  return s;
}

// A menu command frame is ESC, the two code characters and CR: Menu("WC") gives 1B57430D.
std::string Menu(const char *code) { return Hex({0x1B, uint8_t(code[0]), uint8_t(code[1]), 0x0D}); }
// An XLT frame is ESC, "XLT", one code byte and CR: Xlt(8) gives 1B584C54080D.
std::string Xlt(uint8_t code) { return Hex({0x1B, 'X', 'L', 'T', code, 0x0D}); }
std::string Text(const std::string &t) { return Hex(MznTextFrame(t)); }

// An S2 file of 16-byte records over data placed at base; all-0xFF chunks left out.
std::string S2File(uint32_t base, const std::vector<uint8_t> &data, const std::string &eol = "\n") {
  // The header line comes first, then one S2 line per 16-byte chunk at its address; the last chunk
  // may be shorter.
  std::string file = "S00600004844521B" + eol;
  for (size_t off = 0; off < data.size(); off += 16) {
    std::vector<uint8_t> chunk(data.begin() + off, data.begin() + std::min(data.size(), off + 16));
    // A chunk made only of 0xFF is left out, so the file can have gaps that the flash keeps
    // erased.
    bool blank = true;
    for (uint8_t b : chunk) blank = blank && b == 0xFF;
    if (!blank) file += S2(base + static_cast<uint32_t>(off), chunk) + eol;
  }
  return file;
}

// A BCR type 1 image of size bytes: pattern data, the compatibility string at
// 0x20 and the magic word "DnLd" in its last bytes.
std::vector<uint8_t> BcrImage(size_t size, const std::string &compat = "BBA0311 ;BAA0300") {
  std::vector<uint8_t> data(size);
  // Byte i is (i * 13 + 1) mod 256, so neighbouring blocks differ and a misplaced block shows up
  // in the flash comparison.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  // The string is copied with its terminating zero: the 16 default characters fill 0x20..0x2F and
  // the zero lands at 0x30.
  std::memcpy(data.data() + 0x20, compat.c_str(), compat.size() + 1);
  // The tail for a size of 0x1000: end is 0xFFF and holds 0, "DnLd" fills 0xFFB..0xFFE, and 0x20
  // and 0 go to 0xFF9 and 0xFFA.
  size_t end = size - 1;
  data[end] = 0x00;
  std::memcpy(data.data() + end - 4, "DnLd", 4);
  data[end - 6] = 0x20;
  data[end - 5] = 0x00;
  return data;
}

// The HHT counterpart: type 2 ("PiNe" "ApPl").
std::vector<uint8_t> HhtImage(size_t size, const std::string &compat = "CCA0300 ;CAA0200") {
  // The BCR layout is reused and its tail overwritten: "ApPl" takes the place of "DnLd", "PiNe"
  // the four bytes before it (covering the old 0x20, 0 pair), and that pair moves four bytes lower
  // to end-10 and end-9.
  std::vector<uint8_t> data = BcrImage(size, compat);
  size_t end = size - 1;
  std::memcpy(data.data() + end - 4, "ApPl", 4);
  std::memcpy(data.data() + end - 8, "PiNe", 4);
  data[end - 10] = 0x20;
  data[end - 9] = 0x00;
  return data;
}

// Builds the expected 128-byte XLT data-block frames from base on, skipping addresses in
// [skip_from, skip_to) and padding past the image with 0xFF. The loop runs while off <= size, so a
// size that is a multiple of 128 gets one extra all-0xFF block: 256 bytes give offsets 0, 128 and
// 256, three blocks.
std::vector<std::string> DataBlocks(uint32_t base, const std::vector<uint8_t> &image, uint32_t skip_from = 0,
                                    uint32_t skip_to = 0) {
  std::vector<std::string> blocks;
  for (size_t off = 0; off <= image.size(); off += 128) {
    uint32_t a = base + static_cast<uint32_t>(off);
    if (a >= skip_from && a < skip_to) continue;
    uint8_t block[128];
    std::memset(block, 0xFF, sizeof block);
    if (off < image.size()) std::memcpy(block, image.data() + off, std::min<size_t>(128, image.size() - off));
    blocks.push_back(Hex(XltDataBlock(a, block)));
  }
  return blocks;
}

class DownloadE2E : public ::testing::Test {
protected:
  // The scratch directory is both the program directory and the working directory; the bell is
  // silenced and an 80x25 test screen with an empty input queue is set up.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/download_e2e_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(SetProgramDirectory(dir_.string() + "/"));
    fs::current_path(dir_);
    dos::set_bell_sink([](unsigned) {});
    tv::useTestScreen(80, 25);
    tv::test::reset();
  }
  // The progress observer and DEBUG are globals that would carry into the next test; the
  // application is released before the simulator is stopped, and COM1 is unset before the
  // directory is removed.
  void TearDown() override {
    download_progress_observer = nullptr;
    DEBUG = 0;
    app_.reset();
    if (sim_) sim_->stop();
    ::unsetenv("COM1");
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  // The simulator as COM1 and the application with family and rate configured.
  void Start(const std::string &kind, std::vector<std::string> args, int family, int32_t baud) {
    // The simulator must run first because its device path becomes COM1 before TMyApp is
    // constructed.
    sim_ = std::make_unique<DevsimProcess>(kind, std::move(args));
    ASSERT_TRUE(sim_->started()) << sim_->error();
    ::setenv("COM1", sim_->path().c_str(), 1);
    // Settings lines are written before the application is built: the second line is the baud rate
    // and the eighth the download family, checked right after through download_mode and the opened
    // port.
    std::ofstream(setfile_name) << "0\n" << baud << "\nN\n8\n1\n0\n0\n" << family << "\n0\n\n";
    app_.reset(new TMyApp);
    XLT_Commander = app_.get();
    ASSERT_EQ(download_mode, family);
    ASSERT_NE(port, nullptr);
    ASSERT_GE(port->status, 0);
  }

  std::string Write(const std::string &name, const std::string &content) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Chooses the file in the dialog and runs the command; `repeats` times OK in
  // both repeat dialogs, then the queue runs dry (Cancel).
  void Download(const std::string &path, int repeats = 0) {
    // staticbuffer holds the last message shown, so clearing it lets Shown() return "" when the
    // download ends with no message.
    staticbuffer[0] = '\0';
    progress_.clear();
    download_progress_observer = [this](const char *text) { progress_.push_back(text); };
    // The queued input is consumed by the modal dialogs inside download(), so it must all be
    // queued before the call.
    pushText(path);
    pushKey(kbEnter);
    for (int i = 0; i < repeats; ++i) {
      pushCommand(cmOK);
      pushCommand(cmOK);
    }
    app_->download();
  }

  // Frames the device heard, in order (stops the simulator).
  std::vector<std::string> HostFrames() {
    // Stopping first makes the transcript complete before it is read.
    sim_->stop();
    std::vector<std::string> frames;
    // Only host-to-device lines, prefixed "H> ", are kept; device answers and notes are skipped.
    for (const std::string &line : sim_->transcriptLines())
      if (line.rfind("H> ", 0) == 0) frames.push_back(line.substr(3));
    return frames;
  }
  std::string Transcript() {
    std::string all;
    for (const std::string &line : sim_->transcriptLines()) all += line + "\n";
    return all;
  }
  std::string Shown() const { return staticbuffer; }

  struct AppDeleter {
    // The application is released through TObject::destroy in place of a plain delete.
    void operator()(TMyApp *a) const { TObject::destroy(a); }
  };
  fs::path dir_, old_cwd_;
  std::vector<std::string> progress_;  // texts of the progress window, in order
  std::unique_ptr<DevsimProcess> sim_;
  std::unique_ptr<TMyApp, AppDeleter> app_;
};

// ---- BCR ------------------------------------------------------------------

TEST_F(DownloadE2E, BcrDemoFileIntoDefaultReader) {
  Start("bcr", {}, BCR, 9600);
  Download(SAMPLES_DIR "/demo.s2");
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(port->line.baud, 9600);  // configured rate again
  EXPECT_FALSE(tv::test::contains("Information"));  // progress window removed

  std::ifstream in(SAMPLES_DIR "/demo.s2", std::ios::binary);
  ASSERT_TRUE(in);
  std::vector<std::string> frames = HostFrames();
  // The setup sequence: two "*0", then WC, K8 and WD, "**", and WC again at the new rate before
  // XLT 0, 1, 2 and 8.
  std::vector<std::string> expected = {Menu("*0"), Menu("*0"), Menu("WC"), Menu("K8"), Menu("WD"),
                                       Menu("**"), Menu("WC"), Xlt(0),      Xlt(1),      Xlt(2),
                                       Xlt(8)};
  ASSERT_GE(frames.size(), expected.size() + 2) << Transcript();
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + expected.size()), expected)
      << Transcript();
  EXPECT_EQ(frames[frames.size() - 2], Xlt(9));
  EXPECT_EQ(frames.back(), Xlt(10));
  // 0xFE1 image bytes: 32 blocks.
  EXPECT_EQ(frames.size(), expected.size() + 32 + 2);

  std::vector<uint8_t> flash = sim_->flash();
  ASSERT_GE(flash.size(), 0x1000u);
  EXPECT_EQ(std::string(flash.begin() + 0x20, flash.begin() + 0x30), "BBA0311 ;BAA0300");
  EXPECT_EQ(std::string(flash.begin() + 0xFDC, flash.begin() + 0xFE0), "DnLd");
  // Flash past the image's last byte at 0xFE0 must stay erased.
  for (size_t i = 0xFE1; i < flash.size(); ++i) ASSERT_EQ(flash[i], 0xFF) << i;
}

TEST_F(DownloadE2E, BcrFirstSectorsRuleAndSkippedRange) {
  // From sector 0 into sector 5: sectors 0 to 2 erased only; the range of
  // sector 3 is never sent, although the file has data there.
  std::vector<uint8_t> image = BcrImage(0x14100);
  Start("bcr", {}, BCR, 9600);
  Download(Write("span.s2", S2File(0x800000, image)));
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  // Blocks in the skipped range are dropped from the expected list; 0x14100 is a multiple of 128,
  // so the list ends with one all-0xFF block at 0x814100.
  std::vector<std::string> blocks = DataBlocks(0x800000, image, 0x80C000, 0x810000);
  std::vector<std::string> expected = {Menu("*0"), Menu("*0"), Menu("WC"), Menu("K8"), Menu("WD"),
                                       Menu("**"), Menu("WC"), Xlt(0),      Xlt(1),      Xlt(2),
                                       Xlt(8)};
  expected.insert(expected.end(), blocks.begin(), blocks.end());
  expected.push_back(Xlt(9));
  expected.push_back(Xlt(10));
  EXPECT_EQ(frames, expected) << Transcript();

  std::vector<uint8_t> flash = sim_->flash();
  ASSERT_GE(flash.size(), image.size());
  for (size_t i = 0; i < image.size(); ++i) {
    // Offsets 0xC000..0xFFFF are the skipped range relative to 0x800000, so flash there must stay
    // 0xFF.
    uint8_t want = (i >= 0xC000 && i < 0x10000) ? 0xFF : image[i];
    ASSERT_EQ(flash[i], want) << std::hex << i;
  }
}

TEST_F(DownloadE2E, Bcr256ByteImageSendsThreeBlocksAndRepeats) {
  std::vector<uint8_t> image = BcrImage(256);
  Start("bcr", {}, BCR, 9600);
  // One repeat: both repeat dialogs get OK and the whole sequence runs again into the next reader,
  // then the empty queue ends it. The file uses CR LF line ends.
  Download(Write("small.s2", S2File(0x800000, image, "\r\n")), 1);
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  std::vector<std::string> blocks = DataBlocks(0x800000, image);
  ASSERT_EQ(blocks.size(), 3u);
  std::vector<std::string> once = {Menu("*0"), Menu("*0"), Menu("WC"), Menu("K8"), Menu("WD"),
                                   Menu("**"), Menu("WC"), Xlt(0),      Xlt(1),      Xlt(2),
                                   Xlt(8),     blocks[0],  blocks[1],   blocks[2],   Xlt(9),
                                   Xlt(10)};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());  // the same image into the next reader
  EXPECT_EQ(frames, twice) << Transcript();

  // Each pass shows the same six texts, so the expected list is the two file-reading texts
  // followed by this list twice.
  std::vector<std::string> pass = {"Erasing", "Erase ready\nStarting downloading 256 bytes", "0 % ready",
                                   "50 % ready\n\n", "100 % ready\n\n", "100 % ready"};
  std::vector<std::string> shown = {"Reading file", "Processing file"};
  shown.insert(shown.end(), pass.begin(), pass.end());
  shown.insert(shown.end(), pass.begin(), pass.end());
  EXPECT_EQ(progress_, shown);
}

TEST_F(DownloadE2E, DebugSwitchAddsMemoryLine) {
  DEBUG = 1;
  std::vector<uint8_t> image = BcrImage(256);
  Start("bcr", {}, BCR, 9600);
  Download(Write("small.s2", S2File(0x800000, image)));
  EXPECT_EQ(Shown(), "");
  ASSERT_GE(progress_.size(), 6u);
  // With DEBUG set, the sixth progress text begins with the usual 50 % text and continues with a
  // "Mem: " line that also holds "  Far Mem: ".
  EXPECT_EQ(progress_[5].rfind("50 % ready\n\nMem: ", 0), 0u) << progress_[5];
  EXPECT_NE(progress_[5].find("  Far Mem: "), std::string::npos);
}

TEST_F(DownloadE2E, BcrAt10472WhenKzAnswersAnotherByte) {
  // The reader speaks 10472 only and refuses 38400 with 15.
  Start("bcr", {"--rate", "10472", "--no-38400", "--kz-answer", "15"}, BCR, 10472);
  Download(SAMPLES_DIR "/demo.s2");
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  std::string transcript = Transcript();
  // "WC" at 9600 is not heard; at 10472 it is, then "KZ", then the erase.
  std::vector<std::string> expected = {Menu("*0"), Menu("*0"), Menu("WC"), Menu("KZ"),
                                       Xlt(0),      Xlt(1),      Xlt(2),      Xlt(8)};
  ASSERT_GE(frames.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + expected.size()), expected)
      << transcript;
  EXPECT_EQ(frames.back(), Xlt(10));
  EXPECT_EQ(transcript.find("H> " + Menu("WD")), std::string::npos);
  std::vector<uint8_t> flash = sim_->flash();
  EXPECT_EQ(std::string(flash.begin() + 0xFDC, flash.begin() + 0xFE0), "DnLd");
}

TEST_F(DownloadE2E, BcrStaysAt9600WhenFastRateRefused) {
  // "K8" is acknowledged but the reader keeps 9600: the probe at 38400 is not
  // heard, so the line goes back to 9600 and the erase runs there.
  Start("bcr", {"--no-38400"}, BCR, 9600);
  Download(SAMPLES_DIR "/demo.s2");
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  // Unlike the default run, no second WC follows "**": the erase frames come next, at 9600.
  std::vector<std::string> expected = {Menu("*0"), Menu("*0"), Menu("WC"), Menu("K8"), Menu("WD"),
                                       Menu("**"), Xlt(0),      Xlt(1),      Xlt(2),      Xlt(8)};
  ASSERT_GE(frames.size(), expected.size()) << Transcript();
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + expected.size()), expected)
      << Transcript();
  EXPECT_EQ(frames.back(), Xlt(10));
}

TEST_F(DownloadE2E, BcrSilentAfterKzEndsWithoutMessage) {
  // KZ gets no answer at all: the download stops after it with no message, the progress window
  // gone and the configured 10472 back on the port.
  Start("bcr", {"--rate", "10472", "--no-38400", "--kz-answer", "none"}, BCR, 10472);
  Download(SAMPLES_DIR "/demo.s2");
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(port->line.baud, 10472);  // configured settings again
  EXPECT_FALSE(tv::test::contains("Information"));
  EXPECT_EQ(HostFrames(), (std::vector<std::string>{Menu("*0"), Menu("*0"), Menu("WC"), Menu("KZ")}));
}

TEST_F(DownloadE2E, BcrBadRomRefusesImageAt800000) {
  // The device's ROM string does not match the image's compatibility text, so the download stops
  // before any frame starting with ESC "XLT" (1B584C54) is sent.
  Start("bcr", {"--rom-string", "BAD0311 "}, BCR, 9600);
  Download(SAMPLES_DIR "/demo.s2");
  EXPECT_EQ(Shown(), "S2 file not valid for this device!");
  std::vector<std::string> frames = HostFrames();
  for (const std::string &f : frames) EXPECT_NE(f.substr(0, 8), "1B584C54") << "XLT frame sent: " << f;
}

TEST_F(DownloadE2E, BcrMissingAckMidDownloadStopsAndRestoresLine) {
  // Acknowledgements: WC 1, K8 2, WC 3, erase 4-6, start 7, blocks from 8.
  Start("bcr", {"--no-ack", "10"}, BCR, 9600);
  Download(SAMPLES_DIR "/demo.s2");
  // Acknowledgement 10 belongs to the third block, since blocks start at 8: the frames are the 11
  // setup frames plus three blocks, and the port returns to 9600.
  EXPECT_EQ(Shown(), "Device does not respond.");
  EXPECT_EQ(port->line.baud, 9600);
  EXPECT_FALSE(tv::test::contains("Information"));
  std::vector<std::string> frames = HostFrames();
  // Three blocks sent; the fourth waits for the third's acknowledgement.
  EXPECT_EQ(frames.size(), 11u + 3u) << Transcript();
  // The last frame heard is a data block whose address field reads 800100, the third block's
  // address, 0x800000 + 256.
  EXPECT_EQ(frames.back().substr(0, 14), Hex({0x1B, '8', '0', '0', '1', '0', '0'}));
}

TEST_F(DownloadE2E, BcrDeviceHangsUpMidDownload) {
  // A hang-up at frame 14 ends the download with the same message as a missing acknowledgement.
  Start("bcr", {"--hangup", "14"}, BCR, 9600);
  Download(SAMPLES_DIR "/demo.s2");
  EXPECT_EQ(Shown(), "Device does not respond.");
  EXPECT_FALSE(tv::test::contains("Information"));
}

TEST_F(DownloadE2E, FileNotFound) {
  Start("bcr", {}, BCR, 9600);
  // A file that cannot be opened shows "File not found" and no frame reaches the device.
  Download((dir_ / "missing.s2").string());
  EXPECT_EQ(Shown(), "File not found");
  EXPECT_TRUE(HostFrames().empty());
}

// ---- HHT ------------------------------------------------------------------

TEST_F(DownloadE2E, HhtImageEndingOnSectorBoundary) {
  // 0x200000 .. 0x204000: the erase includes sector 1, which begins at the end.
  std::vector<uint8_t> image = HhtImage(0x4000);
  Start("hht", {}, HHT, 9600);
  Download(Write("hht.s2", S2File(0x200000, image)));
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  std::vector<std::string> blocks = DataBlocks(0x200000, image);
  // XLT 11 comes before the "*0" pair and before each erase frame; 0x4000 is a multiple of 128, so
  // the block list ends with an all-0xFF block at 0x204000.
  std::vector<std::string> expected = {Xlt(11), Menu("*0"), Menu("*0"), Xlt(11), Xlt(0),
                                       Xlt(11), Xlt(1),     Xlt(8)};
  expected.insert(expected.end(), blocks.begin(), blocks.end());
  expected.push_back(Xlt(9));
  ASSERT_EQ(frames.size(), expected.size() + 2) << Transcript();
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + expected.size()), expected);
  // Two frames follow XLT 9: XLT 12 (code byte 0C), checked only by its first five bytes because
  // the rest depends on the clock, then XLT 10.
  EXPECT_EQ(frames[expected.size()].substr(0, 10), "1B584C540C");  // date and time
  EXPECT_EQ(frames.back(), Xlt(10));
  std::vector<uint8_t> flash = sim_->flash();
  ASSERT_GE(flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

TEST_F(DownloadE2E, HhtTypeThreeImageNeedsNoVersion) {
  // 0x300 bytes of 0x5A carry neither the "DnLd" nor the "ApPl" tail, and they land at flash
  // offset 0x8000.
  std::vector<uint8_t> image(0x300, 0x5A);
  Start("hht", {}, HHT, 9600);
  Download(Write("hht3.s2", S2File(0x208000, image)));
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  ASSERT_GE(frames.size(), 5u);
  // One "*0" only, then the erase of sector 2 (prepare frame first).
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 5),
            (std::vector<std::string>{Xlt(11), Menu("*0"), Xlt(11), Xlt(2), Xlt(8)}));
  std::vector<uint8_t> flash = sim_->flash();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0x8000));
}

// ---- JVK and MZN ----------------------------------------------------------

struct RecordFile {
  // The complete file text, S0 and S9 lines included when present.
  std::string text;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;  // every S2 record in order
  // Number of S lines in the file, S0 and S9 counted.
  int s_lines = 0;
};

// The application text with its zero byte goes into two S2 records at app_address, the first 16
// bytes and then the rest, followed by data_records 18-byte records at data_base. For
// "APPLICATION1.0;JVKV0320" (23 characters) that is 16 + 8 bytes.
RecordFile AppFile(const std::string &app_text, uint32_t app_address, uint32_t data_base, int data_records,
                   bool with_s0_s9 = true) {
  RecordFile f;
  auto add = [&](uint32_t a, std::vector<uint8_t> d) {
    f.text += S2(a, d) + "\n";
    f.records.emplace_back(a, std::move(d));
    ++f.s_lines;
  };
  if (with_s0_s9) {
    f.text += "S00600004844521B\n";
    ++f.s_lines;
  }
  std::string t = app_text + std::string(1, '\0');
  // split never exceeds the text length, so a text shorter than 16 characters leaves only its zero
  // byte for the second record: "NOTANAPP" gives 8 + 1.
  const size_t split = std::min<size_t>(16, t.size() - 1);
  add(app_address, std::vector<uint8_t>(t.begin(), t.begin() + split));
  add(app_address + static_cast<uint32_t>(split), std::vector<uint8_t>(t.begin() + split, t.end()));
  for (int i = 0; i < data_records; ++i) {
    std::vector<uint8_t> d(18);
    for (size_t j = 0; j < d.size(); ++j) d[j] = static_cast<uint8_t>(i * 18 + j);
    d[0] = 0x10;  // a DLE in every record
    add(data_base + static_cast<uint32_t>(i) * 18, d);
  }
  if (with_s0_s9) {
    f.text += "S9030000FC\n";
    ++f.s_lines;
  }
  return f;
}

// The frames from "\f0 % ready" to "\r100 % ready" for a record file.
std::vector<std::string> RecordFrames(const RecordFile &f, const std::string &file_text) {
  // Replays the host's progress rule line by line: every line, S2 or not, counts toward seen, each
  // S2 line adds its record frame, and a "\r<p> % ready." text follows whenever seen * 100 / total
  // rises by at least one, total being the number of S2 records.
  std::vector<std::string> frames = {Text("\f0 % ready")};
  long total = static_cast<long>(f.records.size()), seen = 0, last = 0;
  size_t next_record = 0;
  size_t pos = 0;
  while (pos < file_text.size()) {
    size_t eol = file_text.find('\n', pos);
    std::string line = file_text.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.rfind("S2", 0) == 0) {
      const auto &r = f.records[next_record++];
      frames.push_back(Hex(RecordFrame(r.first, r.second.data(), r.second.size())));
    }
    ++seen;
    // With the JVK file's 7 lines and 5 records, p runs 20 after the S0 line, then 40, 60, 80,
    // 100, 120 and 140; the last two are shown as 100.
    long p = seen * 100 / total;
    if (p >= last + 1) {
      last = p;
      char t[40];
      std::snprintf(t, sizeof t, "\r%ld %% ready.", std::min(p, 100L));
      frames.push_back(Text(t));
    }
  }
  frames.push_back(Text("\r100 % ready"));
  return frames;
}

TEST_F(DownloadE2E, JvkApplicationWithS0AndS9Lines) {
  RecordFile f = AppFile("APPLICATION1.0;JVKV0320", 0x030000, 0x040000, 3);
  Start("jvk", {}, JVK, 19200);
  Download(Write("APP.S2", f.text));
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  std::vector<std::string> expected = {Menu("Z1")};
  std::vector<std::string> records = RecordFrames(f, f.text);
  expected.insert(expected.end(), records.begin(), records.end());
  ASSERT_EQ(frames.size(), expected.size() + 2) << Transcript();
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + expected.size()), expected);
  // One more frame follows the records, checked only by its first six bytes, and the reset frame
  // ends the sequence.
  EXPECT_EQ(frames[expected.size()].substr(0, 12), "10024D5A4E04");
  EXPECT_EQ(frames.back(), Hex(MznResetFrame()));
  EXPECT_EQ(progress_.front(), "Reading file");
  // The size runs from the application at 0x030000 to the end of the last data record, 0x040000 +
  // 3 * 18 = 0x040036: 0x10036 = 65590 bytes.
  EXPECT_EQ(progress_[1], "The size in flash = 65590 bytes");  // 0x030000 .. 0x040036
  EXPECT_EQ(progress_[2], "0 % ready.");
  EXPECT_EQ(progress_[3], "20 % ready.");
  EXPECT_EQ(progress_.back(), "send time");
  // 7 S lines over 5 records: the percentage passes 100 and is shown as 100.
  EXPECT_NE(std::find(records.begin(), records.end(), Text("\r100 % ready.")), records.end());

  // The JVK flash dump is indexed by S2 address directly; the MZN dump below starts at 0x300000.
  std::vector<uint8_t> flash = sim_->flash();
  for (const auto &[address, data] : f.records)
    EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + address)) << std::hex << address;
}

TEST_F(DownloadE2E, JvkLowerCaseRecordIsRefusedNotSentWrong) {
  // Record frames are decoded as upper-case hex; a lower-case line would reach
  // the device as wrong bytes, so it stops the download instead.
  RecordFile f = AppFile("APPLICATION1.0;JVKV0320", 0x030000, 0x040000, 2);
  // Lower-cases the hex of the last S2 line after its "S2" type.
  const size_t last = f.text.rfind("\nS2") + 1;
  for (size_t i = last + 2; f.text[i] != '\n'; ++i) f.text[i] = static_cast<char>(std::tolower(f.text[i]));
  Start("jvk", {}, JVK, 19200);
  Download(Write("APP.S2", f.text));
  EXPECT_EQ(Shown(), "Invalid S2 record");
  const std::vector<std::string> frames = HostFrames();
  const auto &[address, data] = f.records.back();
  const std::string wrong = Hex(RecordFrame(address, data.data(), data.size()));
  EXPECT_EQ(std::find(frames.begin(), frames.end(), wrong), frames.end());
  // The first data record, before the bad line, was still sent.
  EXPECT_NE(std::find(frames.begin(), frames.end(), Hex(RecordFrame(f.records[2].first, f.records[2].second.data(),
                                                                   f.records[2].second.size()))),
            frames.end());
}

// A stray acknowledgement that arrives after the version reply, while the
// download prepares its first frame, is not taken for that frame's answer:
// the silent device stops the download at its first frame.
TEST_F(DownloadE2E, JvkStrayAcknowledgementBeforeTheFirstFrameIsDropped) {
  // This device is a bare pseudo-terminal driven by a thread; the slave end is closed at once
  // because the application opens it by name through COM1.
  RecordFile f = AppFile("APPLICATION1.0;JVKV0320", 0x030000, 0x040000, 3);
  int master = -1, slave = -1;
  char name[128] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::close(slave);
  ::setenv("COM1", name, 1);
  std::ofstream(setfile_name) << "0\n19200\nN\n8\n1\n0\n0\n" << JVK << "\n0\n\n";
  app_.reset(new TMyApp);
  XLT_Commander = app_.get();
  // The reply timeout is 500 ms; the thread waits 700 ms before sending the stray 06, so it
  // arrives after the host has finished with the version reply.
  timeout = 500;
  std::string heard;
  std::thread device([&] {
    auto read_for = [&](int ms) {
      for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
           std::chrono::steady_clock::now() < end;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
          char buf[512];
          ssize_t n = ::read(master, buf, sizeof buf);
          if (n > 0) heard.append(buf, static_cast<size_t>(n));
        }
      }
    };
    while (heard.size() < 4) read_for(50);
    ASSERT_EQ(::write(master, "JVK ROM 1.02\rJVKV0327\r", 22), 22);
    read_for(700);   // the host has ended the reply after 500 ms of quiet
    ASSERT_EQ(::write(master, "\x06", 1), 1);
    // The first frame gets no answer: the download must time out with "Device does not respond."
    // and must not take the earlier 06 as its answer.
    read_for(2500);
  });
  Download(Write("APP.S2", f.text));
  device.join();
  ::close(master);
  EXPECT_EQ(Shown(), "Device does not respond.");
  std::string expected;
  for (uint8_t b : MenuCommandFrame("Z1")) expected += static_cast<char>(b);
  for (uint8_t b : MznTextFrame("\f0 % ready")) expected += static_cast<char>(b);
  // heard holds raw bytes, so the expected text is built from the same frame functions without
  // hex.
  EXPECT_EQ(heard, expected) << "only the query and the first frame, nothing after it";
}

TEST_F(DownloadE2E, JvkOsVersionComparison) {
  struct Row {
    const char *requirement;
    const char *message;
  };
  // The device runs JVKV0327: JVKV0330 asks for a newer version, and an MZN requirement belongs to
  // another family.
  const Row rows[] = {{"JVKV0330", "Need higher version of OS"},
                      {"MZNV0320", "Application not compatible with OS"}};
  Start("jvk", {}, JVK, 19200);  // the device runs JVKV0327
  for (const Row &r : rows) {
    RecordFile f = AppFile(std::string("APPLICATION1.0;") + r.requirement, 0x030000, 0x040000, 1);
    Download(Write("APP.S2", f.text));
    EXPECT_EQ(Shown(), r.message);
  }
  RecordFile none = AppFile("NOTANAPP", 0x030000, 0x040000, 1);
  Download(Write("NONE.S2", none.text));
  EXPECT_EQ(Shown(), "Compatibility string not found");
  // None of the three files gets past its check, so the device hears only Z1 queries.
  for (const std::string &frame : HostFrames()) EXPECT_EQ(frame, Menu("Z1"));
}

TEST_F(DownloadE2E, MznApplicationErasesBlocksFirst) {
  // With with_s0_s9 false, the file has only S2 lines.
  RecordFile f = AppFile("APPLICATION2.1;MZNV0320", 0x310000, 0x30FFC8, 3, false);
  Start("mzn", {}, MZN, 19200);
  Download(Write("MZN.S2", f.text));
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  // Window 0x30FFC8 .. 0x310018 in 16 KB blocks: 3 and 4.
  std::vector<std::string> expected = {Menu("Z1"), Hex(MznFlashTypeQueryFrame()), Text("\fErasing")};
  for (uint8_t b = 3; b <= 4; ++b) expected.push_back(Hex(MznEraseBlockFrame(b)));
  std::vector<std::string> records = RecordFrames(f, f.text);
  expected.insert(expected.end(), records.begin(), records.end());
  ASSERT_EQ(frames.size(), expected.size() + 2) << Transcript();
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + expected.size()), expected);
  EXPECT_EQ(frames.back(), Hex(MznResetFrame()));
  std::vector<uint8_t> flash = sim_->flash();
  for (const auto &[address, data] : f.records)
    EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + (address - 0x300000)));
}

TEST_F(DownloadE2E, MznOsFileSkipsVersionTests) {
  // An OS file marked by kMznOsMarker starts with the flash-type query, and the Z1 version query
  // is never sent.
  std::string text = std::string(kMznOsMarker) + "\n" + S2(0x300010, Bytes({1, 2, 3})) + "\n";
  Start("mzn", {}, MZN, 19200);
  Download(Write("OS.S2", text));
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0], Hex(MznFlashTypeQueryFrame())) << Transcript();
  for (const std::string &frame : frames) EXPECT_NE(frame, Menu("Z1"));
}

// The extension is an S2 one in any case, as the file dialog lists it: such a
// file is loaded, not handed to the uploader (there is none here).
TEST_F(DownloadE2E, MznLowerCaseS2FileIsLoaded) {
  const std::string text = std::string(kMznOsMarker) + "\n" + S2(0x300010, Bytes({1, 2, 3})) + "\n";
  // Application and simulator are released at the end of each pass, so the next Start begins
  // fresh.
  for (const char *name : {"low.s2", "Mixed.s2"}) {
    SCOPED_TRACE(name);
    Start("mzn", {}, MZN, 19200);
    Download(Write(name, text));
    EXPECT_EQ(Shown(), "");
    std::vector<std::string> frames = HostFrames();
    ASSERT_GE(frames.size(), 2u) << Transcript();
    EXPECT_EQ(frames[0], Hex(MznFlashTypeQueryFrame())) << Transcript();
    std::vector<uint8_t> flash = sim_->flash();
    ASSERT_GE(flash.size(), 0x13u);
    EXPECT_EQ(std::vector<uint8_t>(flash.begin() + 0x10, flash.begin() + 0x13), Bytes({1, 2, 3}));
    app_.reset();
    sim_.reset();
  }
}

TEST_F(DownloadE2E, Mzn64KBlocksAreNumberedFrom8) {
  std::string text = std::string(kMznOsMarker) + "\n" + S2(0x310010, Bytes({1, 2, 3})) + "\n";
  // With --flash-type A40100 the bytes written at 0x310010 land at flash index 0x10010, in the
  // second 64 KB block.
  Start("mzn", {"--flash-type", "A40100"}, MZN, 19200);
  Download(Write("OS64.S2", text));
  EXPECT_EQ(Shown(), "");
  std::vector<std::string> frames = HostFrames();
  // 0x300000 .. 0x310013 in 64 KB blocks: 0 and 1, sent as 8 and 9.
  ASSERT_GE(frames.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 5),
            (std::vector<std::string>{Hex(MznFlashTypeQueryFrame()), Text("\fErasing"),
                                      Hex(MznEraseBlockFrame(8)), Hex(MznEraseBlockFrame(9)),
                                      Text("\f0 % ready")}))
      << Transcript();
  std::vector<uint8_t> flash = sim_->flash();
  EXPECT_EQ(flash[0x10010], 1);
  EXPECT_EQ(flash[0x10012], 3);
}

// ---- Checksum command ------------------------------------------------------

TEST_F(DownloadE2E, ChecksumOfAllFfFileAndOfLargeImage) {
  Start("bcr", {}, BCR, 9600);
  std::string all_ff = Write("ff.s2", S2(0x1000, std::vector<uint8_t>(16, 0xFF)) + "\n");
  // A name that does not open: "File not found", then the dialog again.
  staticbuffer[0] = '\0';
  pushText((dir_ / "nothere.s2").string());
  pushKey(kbEnter);
  // Runs at its place in the queue, after the bad name: the "File not found" box must be on screen
  // then.
  tv::test::pushAction([] { EXPECT_TRUE(tv::test::contains("File not found")); });
  pushKey(kbEsc);  // closes "File not found"
  pushText(all_ff);
  pushKey(kbEnter);
  CalculateChecksum();
  // 0xFF bytes add nothing to the sum, so the all-0xFF file gives 0, printed four wide.
  EXPECT_EQ(Shown(), "The checksum =    0");

  std::vector<uint8_t> big(200 * 1024);
  uint32_t total = 0;
  // The expected value is the byte sum kept to its low 16 bits and printed with %4X.
  for (size_t i = 0; i < big.size(); ++i) total += big[i] = static_cast<uint8_t>(i * 31 + 7);
  std::string path = Write("big.s2", S2File(0x100000, big));
  pushText(path);
  pushKey(kbEnter);
  CalculateChecksum();
  char want[40];
  std::snprintf(want, sizeof want, "The checksum = %4X", total & 0xFFFF);
  EXPECT_EQ(Shown(), want);
  EXPECT_FALSE(tv::test::contains("Information"));
}

// ---- upload.exe -----------------------------------------------------------

class UploadE2E : public DownloadE2E {
protected:
  // The copied program writes its arguments to upload_args.bin and exits with the number in
  // upload_exit_code.
  void InstallUploader() { fs::copy_file(FAKE_UPLOAD_PATH, dir_ / "upload.exe"); }
  void ExitCode(int code) { std::ofstream(dir_ / "upload_exit_code") << code; }
  // Arguments are stored one after another, each ending in a zero byte; splitting at each zero
  // gives the list back.
  std::vector<std::string> Arguments() {
    std::ifstream in(dir_ / "upload_args.bin", std::ios::binary);
    std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find('\0', pos);
      args.push_back(all.substr(pos, end - pos));
      pos = end + 1;
    }
    return args;
  }
};

TEST_F(UploadE2E, NameWithBlanksAndShellCharactersIsOneArgument) {
  InstallUploader();
  ExitCode(0);
  Start("jvk", {}, JVK, 19200);
  // A .TKL file goes to upload.exe and is not loaded.
  std::string path = Write("my prog; $(touch x) 'q'.TKL", "data");
  Download(path);
  EXPECT_EQ(Shown(), "Uploading successful");
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"/p1", path}));
  // The path must arrive whole after "/p1", no file "x" may appear from the "$(touch x)" part, and
  // the port must be open again afterwards.
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  ASSERT_NE(port, nullptr);
  EXPECT_GE(port->status, 0);  // reopened
}

TEST_F(UploadE2E, ExitCodesAndMissingProgram) {
  Start("mzn", {}, MZN, 19200);
  std::string path = Write("prog.tkl", "data");
  // Without upload.exe the start fails with "Error calling upload"; once it is installed, each
  // exit code maps to its message, and a code with no message shows "Unknown error" with its
  // number.
  Download(path);
  EXPECT_EQ(Shown(), "Error calling upload");
  InstallUploader();
  const std::map<int, std::string> messages = {
      {1, "Error opening COM port"},           {2, "Uploading terminated by user"},
      {3, "Terminal requested download of file"}, {4, "Terminal terminated communications"},
      {5, "Uploading terminated after 3 retries"}, {6, "Error opening file"},
      {7, "Host and terminal out of sync"},    {8, "Error reading file from disk"},
      {42, "Unknown error 42"}};
  for (const auto &[code, message] : messages) {
    ExitCode(code);
    Download(path);
    EXPECT_EQ(Shown(), message);
  }
  ASSERT_NE(port, nullptr);
  EXPECT_GE(port->status, 0);
}

}  // namespace

// ---- the progress window on the screen -------------------------------------

class DownloadScreen : public DownloadE2E {
protected:
  // With /D, every progress text that carries the memory line must show it
  // whole on one row of the screen.
  void ExpectMemoryLineShown(const std::string &kind, int family, uint32_t base,
                             const std::vector<uint8_t> &image) {
    DEBUG = 1;
    Start(kind, {}, family, 9600);
    staticbuffer[0] = '\0';
    int checked = 0;
    std::vector<std::string> missing;
    // The observer takes each text holding "Mem: ", cuts that line up to its newline, and records
    // it with the screen when the screen does not show it whole.
    download_progress_observer = [&](const char *text) {
      const std::string shown = text;
      const size_t at = shown.find("Mem: ");
      if (at == std::string::npos) return;
      ++checked;
      const std::string line = shown.substr(at, shown.find('\n', at) - at);
      if (!tv::test::contains(line)) missing.push_back(line + "\n" + tv::test::screenText());
    };
    pushText(Write("image.s2", S2File(base, image)));
    pushKey(kbEnter);
    app_->download();
    EXPECT_EQ(Shown(), "");
    // At least two texts must have been checked, so the test cannot pass with no memory line at
    // all.
    EXPECT_GE(checked, 2);
    EXPECT_TRUE(missing.empty()) << missing.front();
  }
};

TEST_F(DownloadScreen, DebugMemoryLineIsSeenInBcrDownload) {
  ExpectMemoryLineShown("bcr", BCR, 0x800000, BcrImage(0x800));
}

TEST_F(DownloadScreen, DebugMemoryLineIsSeenInHhtDownload) {
  ExpectMemoryLineShown("hht", HHT, 0x200000, HhtImage(0x800));
}

TEST_F(DownloadScreen, TerminalShrunkDuringTheDownloadKeepsTheProgressWindowOnIt) {
  // The window (5,5,40,10) no longer fits a desktop 36 wide: it moves left
  // until its right edge is on the screen again, and stays there.
  Start("bcr", {}, BCR, 9600);
  staticbuffer[0] = '\0';
  int shrunk_at = -1, calls = 0;
  std::vector<std::string> wrong;
  // The terminal shrinks at the first "% ready" text. The window's left edge moves from 5 to 1, so
  // its right edge, 40 - 4 = 36, fits the 36-column screen. Every later text must find the title
  // on row 6 and the expected characters at columns 1 and 35 of row 6 and at column 1 of row 10.
  download_progress_observer = [&](const char *text) {
    ++calls;
    if (shrunk_at < 0 && std::string(text).find("% ready") != std::string::npos) {
      tv::test::resizeNow(36, 14);
      shrunk_at = calls;
      return;
    }
    if (shrunk_at < 0) return;
    const TPoint title = tv::test::find("Information");
    const bool placed = TScreen::screenWidth == 36 && title.y == 6 && tv::test::charAt(1, 6) == 0xC9 &&
                        tv::test::charAt(35, 6) == 0xBB && tv::test::charAt(1, 10) == 0xC8;
    if (!placed) wrong.push_back(std::string(text) + "\n" + tv::test::screenText());
  };
  pushText(Write("image.s2", S2File(0x800000, BcrImage(0x800))));
  pushKey(kbEnter);
  app_->download();
  EXPECT_EQ(Shown(), "");
  ASSERT_GT(shrunk_at, 0);
  EXPECT_GT(calls, shrunk_at);
  EXPECT_TRUE(wrong.empty()) << wrong.front();
}
