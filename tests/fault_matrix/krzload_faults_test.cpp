// krzload under line faults: every acknowledged step of both load sequences
// against devsim. Each row loads once into a clean terminal to find its step,
// then into a terminal with the fault there, checks the message, the stream
// and the exit status, and then loads again into a terminal that answers, on
// the same link path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#include <atomic>

#include "devsim_process.h"
#include "fault_matrix/fault_rows.h"
#include "krzload/krzload_process.h"
#include "krzload/s2_helpers.h"

namespace fs = std::filesystem;
using namespace fault_matrix;

namespace {

// 4820: 32-byte records from 0x200000 into sector 1 (sectors 0 and 1 erased, 130 blocks).
std::string File4820() {
  std::string text;
  for (std::uint32_t a = 0x200000; a < 0x204040; a += 32) text += s2_line(a, pattern(32, a)) + "\n";
  return text;
}
// 5820: an O/S file (clear frames, start frame) on a terminal that has an O/S.
std::string File5820() {
  std::string text = s2_line(0x200000, ascii("KRZ by QVX")) + "\n";
  for (std::uint32_t a = 0x200010; a < 0x200200; a += 32) text += s2_line(a, pattern(32, a)) + "\n";
  return text;
}

enum class Stream { Out, Err };

struct Step {
  const char *kind;  // devsim kind
  const char *name;
  FrameMatch frame;
  bool acknowledged;    // answered with 06 (else the flash type's three bytes)
  const char *message;  // printf format; "%X" (as text here) takes the last answer
  Stream stream;
  int status;  // exit status when the step fails
};

const Step kSteps[] = {
    {"krz4820", "Erase", {"1B584C54000D"}, true, "Erase Sector: no ACK received !! (%X)\n", Stream::Out, 1},
    {"krz4820", "Start", {"1B584C54080D"}, true, "Start of download command: no ACK received !! (%X)\n", Stream::Err, 1},
    // The first block is full at 128 bytes: P, past the data placed, is 128 above low_addr.
    {"krz4820", "FirstBlock", {"1B", 1, 532}, true, "No ACK received at 128 (%X)\n", Stream::Err, 1},
    {"krz4820", "LastBlock", {"1B", -1, 532}, true, "No ACK received in last block (%X)\n", Stream::Err, 1},
    {"krz4820", "End", {"1B584C54090D"}, true, "End of download command: no ACK received !! (%X)\n", Stream::Err, 1},
    {"krz4820", "DateTime", {"1B584C540C", 1, 36}, true, "Date/time: No ACK received !!!\n", Stream::Err, 1},
    {"krz4820", "Reset", {"1B584C540A0D"}, true, "Reset: No ACK received !!!\n", Stream::Err, 0},
    {"krz5820", "ClearA", {"1002200000001003"}, true, "Clear O/S: no ACK received (%X)\n", Stream::Err, 1},
    {"krz5820", "ClearB", {"100220FFFFFF1003"}, true, "Clear O/S: no ACK received (%X)\n", Stream::Err, 1},
    {"krz5820", "ClearReset", {"10024D5A4E031003"}, true, "Clear O/S: no ACK received (%X)\n", Stream::Err, 1},
    {"krz5820", "FlashType", {"10024D5A4E05"}, false, "GetFlashtype: No response !!\n", Stream::Err, 1},
    {"krz5820", "Erase", {"10024D5A4E01"}, true, "Erase Sector: no ACK received !! (%X)\n", Stream::Out, 1},
    {"krz5820", "Record", {"1002200030"}, true, "No ACK received (%X)\n", Stream::Err, 1},
    {"krz5820", "StartOs", {"100220FFFF001003"}, true, "No ACK received (%X)\n", Stream::Err, 1},
    {"krz5820", "DateTime", {"10024D5A4E04"}, true, "Date/time: No ACK received (%X)!!!\n", Stream::Err, 1},
    {"krz5820", "Reset", {"10024D5A4E031003", -1}, true, "Reset: No ACK received (%X)!!!\n", Stream::Err, 1},
};

// Faults taken on representative steps only: those that cost real time-outs
// (5.5 s per try; krzload takes a hung-up line for a silent one), and the
// recovery from a single NAK.
struct SlowRow {
  const char *kind;
  const char *step;
  Fault fault;
};
const SlowRow kSlowRows[] = {
    {"krz4820", "End", Fault::NoAck},            // three tries of 5.5 s
    {"krz4820", "Start", Fault::NakThenSilence},  // two NAKs, then 5.5 s
    {"krz5820", "Record", Fault::NakThenSilence},
    {"krz5820", "FlashType", Fault::HangUp},      // three tries of 5.5 s
    {"krz4820", "FirstBlock", Fault::NakOnce},
    {"krz5820", "Erase", Fault::NakOnce},
};

struct Row {
  const Step *step;
  Fault fault;
};

// The rows of one terminal kind share its clean run.
struct Group {
  const char *kind;
  std::vector<Row> rows;
};

std::vector<Group> Groups() {
  std::vector<Group> groups = {{"krz4820", {}}, {"krz5820", {}}};
  for (const Step &s : kSteps) {
    Group &g = std::string(s.kind) == groups[0].kind ? groups[0] : groups[1];
    if (s.acknowledged) {
      g.rows.push_back({&s, Fault::NakEveryTry});
      g.rows.push_back({&s, Fault::Noise});
    }
    for (const SlowRow &slow : kSlowRows)
      if (std::string(slow.kind) == s.kind && std::string(slow.step) == s.name) g.rows.push_back({&s, slow.fault});
  }
  return groups;
}

// The rule: each try reads one byte; anything but 06 is a failed try and the
// frame goes again at once; what arrived before the resend had left (the rest
// of the noise) answers nothing.
struct Expected {
  bool fails;
  std::string last_answer;  // "%X" of the last value read
};

Expected Rule(Fault f) {
  switch (f) {
    case Fault::NakOnce: return {false, ""};  // the resend is acknowledged
    case Fault::NakEveryTry: return {true, "15"};
    // FF 00 15 3F 06: the first try reads FF; the rest came before the
    // resend had left and is dropped, and the resend is acknowledged.
    case Fault::Noise: return {false, ""};
    case Fault::HangUp:
    case Fault::NoAck:
    case Fault::NakThenSilence: return {true, "FFFF"};
  }
  return {};
}

std::string RowName(const Row &row) { return std::string(row.step->name) + "_" + FaultName(row.fault); }
void PrintTo(const Group &g, std::ostream *os) { *os << g.kind; }
std::string GroupName(const ::testing::TestParamInfo<Group> &info) { return "KRZ" + std::string(info.param.kind).substr(3); }

std::string FileText(const std::string &kind) { return kind == "krz4820" ? File4820() : File5820(); }

// One terminal on a link path of its own; krzload's COM1 names the link.
struct Line {
  fs::path dir;
  std::string link;
  std::unique_ptr<DevsimProcess> sim;
  explicit Line(const std::string &name) {
    std::string tmpl = "/tmp/fault_matrix_krz_" + name + "_XXXXXX";
    if (::mkdtemp(tmpl.data()) != nullptr) dir = tmpl;
    link = (dir / "COM1").string();
  }
  ~Line() {
    sim.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  bool Device(const std::string &kind, std::vector<std::string> options) {
    sim.reset();
    options.insert(options.end(), {"--link", link});
    sim = std::make_unique<DevsimProcess>(kind, std::move(options));
    return sim->started();
  }
  KrzloadRun Load(const std::string &file) { return run_krzload(link, {file}, dir); }
};

// One row: the load with the fault at its step, then a load into a terminal
// that answers, on the same path.
void RunRow(const Row &row, const std::vector<std::string> &clean) {
  SCOPED_TRACE(RowName(row));
  const Step &step = *row.step;
  const std::string kind = step.kind;
  const StepPosition at = Locate(clean, step.frame);
  ASSERT_TRUE(at.found()) << Excerpt(clean);
  if (step.acknowledged) {
    ASSERT_GT(at.ack, 0) << Excerpt(clean);
  }
  Line line(RowName(row));
  ASSERT_FALSE(line.dir.empty());
  const std::string file = (line.dir / "LOAD.S2").string();
  std::ofstream(file, std::ios::binary) << FileText(kind);

  ASSERT_TRUE(line.Device(kind, FaultOptions(row.fault, at, 3))) << line.sim->error();
  const auto started = std::chrono::steady_clock::now();
  KrzloadRun run = line.Load(file);
  const auto took = std::chrono::steady_clock::now() - started;
  const std::vector<std::string> faulted = line.sim->transcriptLines();
  const Expected want = Rule(row.fault);
  if (!want.fails) {
    EXPECT_EQ(run.status, 0) << run.err << Excerpt(faulted);
    EXPECT_EQ(run.err, "");
  } else {
    std::string text = step.message;
    if (size_t x = text.find("%X"); x != std::string::npos) text.replace(x, 2, want.last_answer);
    const std::string &stream = step.stream == Stream::Out ? run.out : run.err;
    EXPECT_EQ(run.status, step.status) << run.out << run.err << Excerpt(faulted);
    ASSERT_GE(stream.size(), text.size()) << run.out << run.err;
    EXPECT_EQ(stream.substr(stream.size() - text.size()), text) << "out: " << run.out << "\nerr: " << run.err;
    if (step.stream == Stream::Out) {
      EXPECT_EQ(run.err, "");
    }
    // Nothing after the failed step but its resends.
    const size_t tries = row.fault == Fault::HangUp ? 1 : 3;
    EXPECT_LE(HeardFrames(faulted).size(), static_cast<size_t>(at.frame) - 1 + tries) << Excerpt(faulted);
  }
  if (row.fault == Fault::NoAck || row.fault == Fault::NakThenSilence || row.fault == Fault::HangUp) {
    EXPECT_GE(took, std::chrono::milliseconds(5000));
  } else {
    EXPECT_LT(took, std::chrono::seconds(5)) << "a fault that needs no time-out was waited for";
  }

  ASSERT_TRUE(line.Device(kind, {})) << line.sim->error();
  KrzloadRun again = line.Load(file);
  EXPECT_EQ(again.status, 0) << again.err << Excerpt(line.sim->transcriptLines());
}

class KrzloadFaults : public ::testing::TestWithParam<Group> {};

TEST_P(KrzloadFaults, PrintsTheMessageAndExitsThenLoadsAgain) {
  const Group &group = GetParam();
  Line reference("clean");
  const std::string file = (reference.dir / "LOAD.S2").string();
  std::ofstream(file, std::ios::binary) << FileText(group.kind);
  ASSERT_TRUE(reference.Device(group.kind, {})) << reference.sim->error();
  KrzloadRun clean = reference.Load(file);
  reference.sim->stop();
  const std::vector<std::string> transcript = reference.sim->transcriptLines();
  ASSERT_EQ(clean.status, 0) << clean.err << Excerpt(transcript);

  // Each row has its own terminal and files, and mostly waits on the line:
  // they run side by side.
  constexpr size_t kParallel = 6;
  std::vector<std::thread> workers;
  std::atomic<size_t> next{0};
  for (size_t w = 0; w < kParallel; ++w) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < group.rows.size(); i = next++) RunRow(group.rows[i], transcript);
    });
  }
  for (std::thread &t : workers) t.join();
}

INSTANTIATE_TEST_SUITE_P(Matrix, KrzloadFaults, ::testing::ValuesIn(Groups()), GroupName);

}  // namespace
