// download under line faults: every acknowledged step of the download and of
// the maintenance commands, in every family, against devsim. Each row runs the
// command once on a clean device to find its step in the transcript, then on a
// device with the fault at that step, then the next command (reset) on a
// device that answers again, and checks the message, that the program went no
// further than it should, that the progress window is gone and that
// DOWNLOAD.SET is kept as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devsim_process.h"
#include "dos/speaker.h"
#include "fault_matrix/fault_rows.h"
#include "loader/s2_test_files.h"
#include "shell/startup.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/globals.h"
#include "tv/tv.h"

namespace fs = std::filesystem;
using namespace fault_matrix;

namespace {

constexpr const char *kNoAnswer = "Device does not respond.";   // a missing ACK
constexpr const char *kNoReply = "Device does not respond";     // a menu reply or the flash type

std::string HexText(const std::string &text) {
  std::string hex;
  for (unsigned char c : text) hex += Hex2(c);
  return hex;
}
// The MZN text frame's head and text, enough to tell the frames apart.
std::string TextFrame(const std::string &text) { return "10024D5A4E02" + HexText(text) + "00"; }
std::string Xlt(unsigned code) { return "1B584C54" + Hex2(code) + "0D"; }
std::string Menu(const char *code) { return "1B" + HexText(code) + "0D"; }
const std::string kMznCommand = "10024D5A4E";
constexpr size_t kDataBlockHex = 266 * 2;

// ---- the files downloaded -------------------------------------------------

std::string S2File(uint32_t base, const std::vector<uint8_t> &data) {
  std::string file = "S00600004844521B\n";
  for (size_t off = 0; off < data.size(); off += 16) {
    std::vector<uint8_t> chunk(data.begin() + static_cast<long>(off),
                               data.begin() + static_cast<long>(std::min(data.size(), off + 16)));
    file += S2(base + static_cast<uint32_t>(off), chunk) + "\n";
  }
  return file;
}

// An HHT image that needs no version test (type 3): 0x300 bytes in sector 2.
std::string HhtFile() { return S2File(0x208000, std::vector<uint8_t>(0x300, 0x5A)); }

// A JVK or MZN application: the APPLICATION record, then data records with a DLE in each.
std::string AppFile(const std::string &app_text, uint32_t app_address, uint32_t data_base) {
  std::string file = "S00600004844521B\n";
  std::string t = app_text + std::string(1, '\0');
  file += S2(app_address, std::vector<uint8_t>(t.begin(), t.begin() + 16)) + "\n";
  file += S2(app_address + 16, std::vector<uint8_t>(t.begin() + 16, t.end())) + "\n";
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> d(18);
    for (size_t j = 0; j < d.size(); ++j) d[j] = static_cast<uint8_t>(i * 18 + static_cast<int>(j));
    d[0] = 0x10;
    file += S2(data_base + static_cast<uint32_t>(i) * 18, d) + "\n";
  }
  return file + "S9030000FC\n";
}

// ---- the table ---------------------------------------------------------------

struct Family {
  const char *name;
  const char *kind;
  int mode;
  int32_t baud;
};
const Family kBCR{"BCR", "bcr", 0, 9600}, kHHT{"HHT", "hht", 1, 9600}, kJVK{"JVK", "jvk", 2, 19200},
    kMZN{"MZN", "mzn", 3, 19200};

// What the command needs from the user: the file to download, or confirmations.
enum class Answer { None, DownloadFile, ConfirmInterpreter, ConfirmWholeFlash };

struct Command {
  const char *name;
  ushort command;
  Answer answer;
  const char *success;  // the last message of a run without faults ("" for none)
};
const Command kDownload{"Download", cmDownload, Answer::DownloadFile, ""};
const Command kReset{"Reset", cmReset, Answer::None, "Reset was successful."};
const Command kEraseProg{"EraseTklProg", cmEraseTklProg, Answer::None, "TKL program erased"};
const Command kEraseData{"EraseTklData", cmEraseTklData, Answer::None, "TKL data erased"};
const Command kEraseInterp{"EraseInterpreter", cmEraseInterpreter, Answer::ConfirmInterpreter, "Interpreter erased"};
const Command kEraseFlash{"EraseFlash", cmEraseFlashSoftware, Answer::ConfirmWholeFlash, "Flash erased"};
const Command kSendTime{"SendTime", cmSendTime, Answer::None, "System time transfered"};
const Command kSoftVer{"ShowSoftVer", cmShowSoftVer, Answer::None, nullptr};  // its box is not a MessageBox
const Command kChecksum{"ShowChecksum", cmShowChecksum, Answer::None, nullptr};

enum class Wait { Ack, Reply };  // an ACK (GetFeedback) or a text/flash-type reply

struct Step {
  const Family *family;
  const Command *command;
  const char *name;
  FrameMatch frame;
  Wait wait;
  // Frames the program still sends after an unanswered step (the reset that
  // follows every TKL erase, also a failed one).
  int frames_after_failure;
  // The step's failure is shown but not acted on (the download's closing reset).
  bool result_unused;
};

const Step kSteps[] = {
    // download, BCR (demo file: 32 blocks, sectors 0 to 2)
    {&kBCR, &kDownload, "K8", {Menu("K8")}, Wait::Ack, 0, false},
    {&kBCR, &kDownload, "Erase", {Xlt(0)}, Wait::Ack, 0, false},
    {&kBCR, &kDownload, "Start", {Xlt(8)}, Wait::Ack, 0, false},
    {&kBCR, &kDownload, "DataBlock", {"1B", 2, kDataBlockHex}, Wait::Ack, 0, false},
    {&kBCR, &kDownload, "End", {Xlt(9)}, Wait::Ack, 0, false},
    {&kBCR, &kDownload, "Reset", {Xlt(10)}, Wait::Ack, 0, true},
    // download, HHT
    {&kHHT, &kDownload, "Erase", {Xlt(2)}, Wait::Ack, 0, false},
    {&kHHT, &kDownload, "Start", {Xlt(8)}, Wait::Ack, 0, false},
    {&kHHT, &kDownload, "DataBlock", {"1B", 3, kDataBlockHex}, Wait::Ack, 0, false},
    {&kHHT, &kDownload, "End", {Xlt(9)}, Wait::Ack, 0, false},
    {&kHHT, &kDownload, "Time", {"1B584C540C", 1, 36}, Wait::Ack, 0, false},
    {&kHHT, &kDownload, "Reset", {Xlt(10)}, Wait::Ack, 0, true},
    // download, JVK
    {&kJVK, &kDownload, "Version", {Menu("Z1")}, Wait::Reply, 0, false},
    {&kJVK, &kDownload, "ZeroPercent", {TextFrame("\f0 % ready")}, Wait::Ack, 0, false},
    {&kJVK, &kDownload, "Record", {"1002030000"}, Wait::Ack, 0, false},
    {&kJVK, &kDownload, "Percent", {kMznCommand + "02" + HexText("\r50 % ready.")}, Wait::Ack, 0, false},
    {&kJVK, &kDownload, "HundredPercent", {TextFrame("\r100 % ready")}, Wait::Ack, 0, false},
    {&kJVK, &kDownload, "Time", {kMznCommand + "04"}, Wait::Ack, 0, false},
    {&kJVK, &kDownload, "Reset", {kMznCommand + "03"}, Wait::Ack, 0, true},
    // download, MZN
    {&kMZN, &kDownload, "FlashType", {kMznCommand + "05"}, Wait::Reply, 0, false},
    {&kMZN, &kDownload, "ErasingText", {TextFrame("\fErasing")}, Wait::Ack, 0, false},
    {&kMZN, &kDownload, "EraseBlock", {kMznCommand + "01"}, Wait::Ack, 0, false},
    {&kMZN, &kDownload, "Record", {"1002310020"}, Wait::Ack, 0, false},
    {&kMZN, &kDownload, "HundredPercent", {TextFrame("\r100 % ready")}, Wait::Ack, 0, false},
    {&kMZN, &kDownload, "Time", {kMznCommand + "04"}, Wait::Ack, 0, false},
    // maintenance
    {&kBCR, &kReset, "Reset", {Xlt(10)}, Wait::Ack, 0, false},
    {&kBCR, &kEraseProg, "Sector6", {Xlt(6)}, Wait::Ack, 1, false},
    {&kBCR, &kEraseData, "Sector7", {Xlt(7)}, Wait::Ack, 1, false},
    {&kBCR, &kEraseInterp, "Sector4", {Xlt(4)}, Wait::Ack, 1, false},
    {&kBCR, &kEraseFlash, "Sector3", {Xlt(3)}, Wait::Ack, 0, false},
    {&kBCR, &kEraseFlash, "ResetAfter", {Xlt(10)}, Wait::Ack, 0, true},
    {&kBCR, &kSoftVer, "Version", {Menu("Z1")}, Wait::Reply, 0, false},
    {&kBCR, &kChecksum, "Checksum", {Menu("ZY")}, Wait::Reply, 0, false},
    {&kHHT, &kReset, "Reset", {Xlt(10)}, Wait::Ack, 0, false},
    {&kHHT, &kEraseProg, "Sector5", {Xlt(5)}, Wait::Ack, 1, false},
    {&kHHT, &kEraseInterp, "Sector0", {Xlt(0)}, Wait::Ack, 1, false},
    {&kHHT, &kSendTime, "Time", {"1B584C540C", 1, 36}, Wait::Ack, 0, false},
    {&kHHT, &kEraseFlash, "Sector7", {Xlt(7)}, Wait::Ack, 0, false},
    {&kHHT, &kSoftVer, "Version", {Menu("Z1")}, Wait::Reply, 0, false},
    {&kJVK, &kReset, "Reset", {Xlt(10)}, Wait::Ack, 0, false},
    {&kJVK, &kSendTime, "Time", {kMznCommand + "04"}, Wait::Ack, 0, false},
    {&kJVK, &kEraseFlash, "Sector1", {Xlt(1)}, Wait::Ack, 0, false},
    {&kJVK, &kSoftVer, "Version", {Menu("Z1")}, Wait::Reply, 0, false},
    {&kMZN, &kReset, "Reset", {Xlt(10)}, Wait::Ack, 0, false},
    {&kMZN, &kSendTime, "Time", {kMznCommand + "04"}, Wait::Ack, 0, false},
    {&kMZN, &kEraseFlash, "Block2", {kMznCommand + "0102"}, Wait::Ack, 0, false},
    {&kMZN, &kSoftVer, "Version", {Menu("Z1")}, Wait::Reply, 0, false},
};

// Faults that cost a real 5 s time-out are taken on a few representative rows.
struct SlowRow {
  const Family *family;
  const Command *command;
  const char *step;
  Fault fault;
};
const SlowRow kSlowRows[] = {
    // (Not a BCR download: a reader stopped after the speed change stays at
    // 38400 baud until it is reset, so no next command at the configured rate
    // reaches it.)
    {&kJVK, &kDownload, "Record", Fault::NoAck},
    {&kHHT, &kEraseProg, "Sector5", Fault::NoAck},
    {&kMZN, &kDownload, "Record", Fault::NakThenSilence},
};

struct Row {
  const Step *step;
  Fault fault;
};

// Rows share the clean run of their family and command, so they run in groups.
struct Group {
  const Family *family;
  const Command *command;
  std::vector<Row> rows;
};

std::vector<Group> Groups() {
  std::vector<Group> groups;
  for (const Step &s : kSteps) {
    Group *g = nullptr;
    for (Group &existing : groups)
      if (existing.family == s.family && existing.command == s.command) g = &existing;
    if (!g) g = &groups.emplace_back(Group{s.family, s.command, {}});
    if (s.wait == Wait::Ack) g->rows.push_back({&s, Fault::Noise});
    g->rows.push_back({&s, Fault::HangUp});
    for (const SlowRow &slow : kSlowRows)
      if (slow.family == s.family && slow.command == s.command && std::string(slow.step) == s.name)
        g->rows.push_back({&s, slow.fault});
  }
  return groups;
}

// The rule: what the user sees, and whether the command runs to its end.
struct Expected {
  std::string message;       // last message shown
  bool completes;            // all the clean run's frames are heard
  int frames_after;          // else: frames heard after the faulted one (-1: not checked)
};

Expected Rule(const Row &row) {
  const Step &s = *row.step;
  const char *success = s.command->success;
  switch (row.fault) {
    case Fault::Noise:  // other bytes before the ACK are ignored
      return {success ? success : "", true, -1};
    case Fault::HangUp:
      return {s.wait == Wait::Ack ? kNoAnswer : kNoReply, false, -1};
    default:  // no ACK within the time-out, whatever came before it
      return {kNoAnswer, false, s.frames_after_failure};
  }
}

std::string RowName(const Row &row) {
  return std::string(row.step->name) + "_" + FaultName(row.fault);
}
// For gtest's listings (ctest shows the parameter beside each name).
void PrintTo(const Group &g, std::ostream *os) { *os << g.family->name << " " << g.command->name; }

std::string GroupName(const ::testing::TestParamInfo<Group> &info) {
  return std::string(info.param.family->name) + "_" + info.param.command->name;
}

// ---- the fixture -------------------------------------------------------------

class DownloadFaults : public ::testing::TestWithParam<Group> {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/fault_matrix_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    link_ = (dir_ / "COM1").string();
    ASSERT_TRUE(SetProgramDirectory(dir_.string() + "/"));
    fs::current_path(dir_);
    dos::set_bell_sink([](unsigned) {});
    tv::useTestScreen(80, 25);
    tv::test::reset();
    ::setenv("COM1", link_.c_str(), 1);
  }
  void TearDown() override {
    app_.reset();
    sim_.reset();
    ::unsetenv("COM1");
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  // A device on the one link path COM1 names; the previous one is stopped first.
  void Device(const Family &f, std::vector<std::string> options) {
    sim_.reset();
    options.insert(options.end(), {"--link", link_});
    sim_ = std::make_unique<DevsimProcess>(f.kind, std::move(options));
    ASSERT_TRUE(sim_->started()) << sim_->error();
  }

  // Writes the family's settings and lets the program write them back once,
  // so the file holds exactly what the program writes when nothing changed.
  std::string SettledSettings(const Family &f) {
    std::ofstream(setfile_name) << "0\n" << f.baud << "\nN\n8\n1\n0\n0\n" << f.mode << "\n0\n\n";
    app_.reset(new TMyApp);
    app_.reset();
    return FileText(setfile_name);
  }
  static std::string FileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string FileFor(const Family &f) {
    std::string text;
    if (f.mode == 0) text = FileText(SAMPLES_DIR "/demo.s2");
    if (f.mode == 1) text = HhtFile();
    if (f.mode == 2) text = AppFile("APPLICATION1.0;JVKV0320", 0x030000, 0x040000);
    if (f.mode == 3) text = AppFile("APPLICATION2.1;MZNV0320", 0x310000, 0x310020);
    std::string path = (dir_ / "FILE.S2").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Runs one command through the application's dispatcher, as the menu would.
  void Run(const Command &c, const std::string &file) {
    tv::test::reset();
    staticbuffer[0] = '\0';
    messages_.clear();
    switch (c.answer) {
      case Answer::None: break;
      case Answer::DownloadFile:
        tv::test::pushText(file);
        tv::test::pushKey(kbEnter);
        break;  // the repeat dialogs find the queue empty: Cancel
      case Answer::ConfirmInterpreter: tv::test::pushText("y"); break;
      case Answer::ConfirmWholeFlash:
        tv::test::pushKey(kbTab);  // Cancel -> OK
        tv::test::pushText(" ");
        tv::test::pushKey(kbTab);  // Cancel -> Yes
        tv::test::pushText(" ");
        break;
    }
    Watch();
    TEvent event;
    event.what = evCommand;
    event.message.command = c.command;
    event.message.infoPtr = nullptr;
    app_->handleEvent(event);
    tv::test::reset();
  }

  // The transcript once it stopped growing: frames that wait for no answer
  // (the MZN reset) may still be on their way to the device.
  std::vector<std::string> SettledTranscript() {
    std::vector<std::string> lines = sim_->transcriptLines();
    for (int quiet = 0; quiet < 8; ++quiet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      std::vector<std::string> now = sim_->transcriptLines();
      if (now.size() != lines.size()) quiet = 0;
      lines = std::move(now);
    }
    return lines;
  }

  // Behind the answers: notes the text of each message box (MessageBox copies
  // it to staticbuffer) and closes every modal view with Cancel, as a user
  // pressing Esc would.
  void Watch() {
    tv::test::pushAction([this] {
      if (staticbuffer[0] != '\0') {
        messages_.push_back(staticbuffer);
        staticbuffer[0] = '\0';
        if (on_message_) std::exchange(on_message_, nullptr)();
      }
      tv::test::pushCommand(cmCancel);
      Watch();
    });
  }
  std::string Messages() const {
    std::string all;
    for (const std::string &m : messages_) all += "[" + m + "]";
    return all;
  }

  void RunRow(const Row &row, const StepPosition &at, size_t clean_frames, const std::string &file,
              const std::string &settings);

  struct AppDeleter {
    void operator()(TMyApp *a) const { TObject::destroy(a); }
  };
  fs::path dir_, old_cwd_;
  std::string link_;
  std::vector<std::string> messages_;  // message boxes of the last command, in order
  std::function<void()> on_message_;   // run once, at the first message box
  std::unique_ptr<DevsimProcess> sim_;
  std::unique_ptr<TMyApp, AppDeleter> app_;
};

// One row: the command with the fault at its step, in a program started
// afresh, then the next command once the device answers again.
void DownloadFaults::RunRow(const Row &row, const StepPosition &at, size_t clean_frames, const std::string &file,
                            const std::string &settings) {
  const Step &step = *row.step;
  const Family &family = *step.family;
  const Expected want = Rule(row);

  Device(family, FaultOptions(row.fault, at, 1));
  app_.reset(new TMyApp);
  XLT_Commander = app_.get();
  // A hung-up device's line is gone: so is its path, the moment the program
  // reports it. (Left to the idle simulator, the link would name a pseudo-
  // terminal number the system may give to another test's device, which the
  // program's next open would then reach.)
  if (row.fault == Fault::HangUp) on_message_ = [this] { fs::remove(link_); };
  const auto started = std::chrono::steady_clock::now();
  Run(*step.command, file);
  on_message_ = nullptr;
  const auto took = std::chrono::steady_clock::now() - started;
  const std::vector<std::string> faulted = SettledTranscript();
  const std::vector<std::string> heard = HeardFrames(faulted);
  if (row.fault == Fault::Noise) {
    EXPECT_EQ(Messages(), want.message.empty() ? "" : "[" + want.message + "]") << Excerpt(faulted);
  } else {
    // Later boxes (the reset after a failed erase, a port that cannot be reopened
    // after a hang-up) may follow; the step's own message comes first.
    ASSERT_FALSE(messages_.empty()) << Excerpt(faulted);
    EXPECT_EQ(messages_.front(), want.message) << Messages() << "\n" << Excerpt(faulted);
  }
  EXPECT_FALSE(tv::test::contains("Information")) << "progress window left open\n" << tv::test::screenText();
  if (want.completes) {
    EXPECT_EQ(heard.size(), clean_frames) << Excerpt(faulted);
  } else if (!step.result_unused) {
    ASSERT_GE(heard.size(), static_cast<size_t>(at.frame)) << Excerpt(faulted);
    if (want.frames_after >= 0) {
      EXPECT_EQ(heard.size() - static_cast<size_t>(at.frame), static_cast<size_t>(want.frames_after))
          << Excerpt(faulted);
    }
  }
  if (row.fault == Fault::NoAck || row.fault == Fault::NakThenSilence) {
    EXPECT_GE(took, std::chrono::milliseconds(4900));  // the whole time-out, counted from the NAK
  } else {
    EXPECT_LT(took, std::chrono::seconds(4)) << "a fault that needs no time-out was waited for";
  }

  // The device answers again (a hung-up one is replaced by a fresh one on the
  // same path; the others' faults were one-shot): the next command works.
  if (row.fault == Fault::HangUp) Device(family, {});
  Run(kReset, file);
  EXPECT_EQ(Messages(), "[Reset was successful.]") << Excerpt(sim_->transcriptLines());

  app_.reset();
  EXPECT_EQ(FileText(setfile_name), settings) << "DOWNLOAD.SET changed";
}

TEST_P(DownloadFaults, ShowsTheMessageStopsAndStaysUsable) {
  const Group &group = GetParam();
  const Family &family = *group.family;
  const std::string file = FileFor(family);

  // A clean run finds the steps.
  const std::string settings = SettledSettings(family);
  Device(family, {});
  app_.reset(new TMyApp);
  XLT_Commander = app_.get();
  Run(*group.command, file);
  if (group.command->success && *group.command->success) {
    ASSERT_EQ(Messages(), "[" + std::string(group.command->success) + "]");
  }
  app_.reset();
  const std::vector<std::string> clean = SettledTranscript();
  sim_->stop();
  const size_t clean_frames = HeardFrames(clean).size();

  for (const Row &row : group.rows) {
    SCOPED_TRACE(RowName(row));
    const StepPosition at = Locate(clean, row.step->frame);
    ASSERT_TRUE(at.found()) << Excerpt(clean);
    if (row.step->wait == Wait::Ack) {
      ASSERT_GT(at.ack, 0) << "not acknowledged in the clean run\n" << Excerpt(clean);
    }
    RunRow(row, at, clean_frames, file, settings);
  }
}

// A device replaced on the same path while the program is idle (an adapter
// unplugged and plugged in again): the program has not seen the old line go,
// and its next command must still reach the new device.
class DeviceReplaced : public DownloadFaults {};

TEST_F(DeviceReplaced, NextCommandReachesTheNewDevice) {
  const std::string settings = SettledSettings(kBCR);
  Device(kBCR, {});
  app_.reset(new TMyApp);
  XLT_Commander = app_.get();
  Run(kReset, "");
  ASSERT_EQ(Messages(), "[Reset was successful.]");
  Device(kBCR, {});
  Run(kReset, "");
  EXPECT_EQ(Messages(), "[Reset was successful.]") << Excerpt(sim_->transcriptLines());
  app_.reset();
  EXPECT_EQ(FileText(setfile_name), settings);
}

INSTANTIATE_TEST_SUITE_P(Matrix, DownloadFaults, ::testing::ValuesIn(Groups()), GroupName);

}  // namespace
