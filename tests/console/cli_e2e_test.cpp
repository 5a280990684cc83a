// download's subcommands as processes against the device simulator: what
// reaches the flash, the frames on the line (the same as the full-screen
// command sends), the lines written, exit statuses, several ports at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devsim_process.h"
#include "dos/speaker.h"
#include "fault_matrix/fault_rows.h"
#include "loader/s2_test_files.h"
#include "shell/app.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "shell/startup.h"
#include "support/scratch_files.h"
#include "tv/tv.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::ReadFile;
using test_support::ScratchDir;
using test_support::WriteFile;

// Passed to posix_spawn so each child sees this process's environment, including COM1 and TERM as
// the tests set them.
extern char **environ;

namespace {

// ---- the files -----------------------------------------------------------------

std::string Records(uint32_t base, const std::vector<uint8_t> &data) {
  // Cuts the data into S2 records of at most 16 bytes, each at base plus its offset; 72 bytes at
  // 0x040000 give four full records and a fifth of 8 bytes at 0x040040.
  std::string file;
  for (size_t off = 0; off < data.size(); off += 16) {
    std::vector<uint8_t> chunk(data.begin() + static_cast<long>(off),
                               data.begin() + static_cast<long>(std::min(data.size(), off + 16)));
    file += S2(base + static_cast<uint32_t>(off), chunk) + "\n";
  }
  return file;
}

std::vector<uint8_t> Counting(size_t n, int seed) {
  std::vector<uint8_t> d(n);
  // Byte i is seed + 7·i cut to 8 bits, so seed 1 gives 1, 8, 15, … wrapping past 255.
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(seed + static_cast<int>(i) * 7);
  return d;
}

std::string BcrFile() { return ReadFile(SAMPLES_DIR "/demo.s2"); }
// A type 3 HHT image: no version test.
std::string HhtFile() { return "S00600004844521B\n" + Records(0x208000, Counting(0x300, 1)); }
// An application: its APPLICATION record, then data records with a DLE in them.
std::string AppFile(const std::string &app_text, uint32_t app_address, uint32_t data_base) {
  std::vector<uint8_t> text(app_text.begin(), app_text.end());
  // The application text is padded with zeros, or cut, to exactly 32 bytes, which Records turns
  // into two records.
  text.resize(32, 0);
  std::vector<uint8_t> data = Counting(72, 0x10);
  return "S00600004844521B\n" + Records(app_address, text) + Records(data_base, data) + "S9030000FC\n";
}
std::string JvkFile() { return AppFile("APPLICATION1.0;JVKV0320", 0x030000, 0x040000); }
// For MZN the data starts at 0x310000 + 32 = 0x310020, right after the application text; for JVK
// it lies elsewhere.
std::string MznFile() { return AppFile("APPLICATION2.1;MZNV0320", 0x310000, 0x310020); }

// One device family as the tests drive it: mode and baud go into the DOWNLOAD.SET that OnScreen
// writes, flash_base is the address devsim's flash dump starts at, and file builds the S2 text to
// load.
struct Family {
  const char *name;  // --family and devsim --kind
  int mode;
  int32_t baud;
  uint32_t flash_base;
  std::string (*file)();
};
// Each row becomes one CliLoad case, named after name.
const Family kFamilies[] = {
    {"bcr", BCR, 9600, 0x800000, BcrFile},
    {"hht", HHT, 9600, 0x200000, HhtFile},
    {"jvk", JVK, 19200, 0x000000, JvkFile},
    {"mzn", MZN, 19200, 0x300000, MznFile},
};

// Every S2 data byte of the file is in the flash dump (which starts at base).
void ExpectFlashHolds(const std::vector<uint8_t> &flash, uint32_t base, const std::string &file) {
  std::istringstream lines(file);
  std::string line;
  size_t checked = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("S2", 0) != 0) continue;
    // The count covers the three address bytes and the checksum byte too, so a record with count
    // 0x14 (20) carries 16 data bytes, read from character 10 on, after "S2", two count digits and
    // six address digits.
    const unsigned count = std::stoul(line.substr(2, 2), nullptr, 16);
    const uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(4, 6), nullptr, 16));
    for (unsigned i = 0; i + 4 < count; ++i) {
      const uint32_t at = address - base + i;
      // The first byte outside the dump ends the check with a failure instead of indexing past the
      // end.
      ASSERT_LT(at, flash.size()) << line;
      ASSERT_EQ(flash[at], std::stoul(line.substr(10 + 2 * i, 2), nullptr, 16)) << line << " byte " << i;
      ++checked;
    }
  }
  // Without this, a file with no S2 records would pass with nothing compared.
  EXPECT_GT(checked, 0u);
}

// The frames the device heard, the date and time in them left out (two runs
// never send the same second).
std::vector<std::string> FramesWithoutClock(const DevsimProcess &sim) {
  std::vector<std::string> frames = fault_matrix::HeardFrames(sim.transcriptLines());
  for (std::string &f : frames)
    if (f.rfind("1B584C540C", 0) == 0 || f.rfind("10024D5A4E04", 0) == 0) f = f.substr(0, 12) + "<clock>";
  return frames;
}

// ---- the program as a process ------------------------------------------------------

struct Outcome {
  // As a shell reports it: SIGTERM (15) gives 143 and SIGINT (2) gives 130, which the stop-signal
  // test expects.
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  double seconds = 0;
};

// Each test gets a fresh scratch directory holding a copy of the program under bin_; every devsim
// it starts stays in sims_ until TearDown stops it.
class CliE2E : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    // The program's own copy, so DOWNLOAD.SET lies beside it here.
    fs::create_directories(bin_);
    // Run from bin_, the program looks for DOWNLOAD.SET in bin_, so a test can place one there
    // without touching the build.
    fs::copy_file(DOWNLOAD_BIN, program_);
  }
  void TearDown() override {
    for (auto &sim : sims_) sim->stop();
  }

  DevsimProcess &Device(const std::string &kind, std::vector<std::string> options = {}) {
    // Devices are held by unique_ptr so the references handed out stay valid while sims_ grows; a
    // start failure is an EXPECT, so the test goes on and reports more.
    sims_.push_back(std::make_unique<DevsimProcess>(kind, std::move(options)));
    EXPECT_TRUE(sims_.back()->started()) << sims_.back()->error();
    return *sims_.back();
  }

  std::string File(const std::string &name, const std::string &content) {
    const fs::path p = scratch_.path() / name;
    WriteFile(p, content);
    return p.string();
  }

  pid_t Start(const std::vector<std::string> &args, const std::string &tag) {
    std::vector<std::string> all = {program_.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The argv pointers point into all, which outlives the posix_spawn call that reads them.
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null so the child never waits on input; stdout and stderr go to tag.out and
    // tag.err, truncated on every start.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = (scratch_.path() / (tag + ".out")).string();
    const std::string err = (scratch_.path() / (tag + ".err")).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Relative paths such as FILE.S2 resolve in the scratch directory, where File wrote them.
    posix_spawn_file_actions_addchdir_np(&actions, scratch_.path().c_str());
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Polls every 5 ms without blocking, and after 30 s from started kills the child and reaps it so
  // no process outlives the test; seconds also counts from started, which the caller picks.
  Outcome Wait(pid_t pid, const std::string &tag, Clock::time_point started) {
    Outcome r;
    int status = 0;
    for (;;) {
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      if (Clock::now() - started > std::chrono::seconds(30)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "did not end in 30 s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Exit statuses pass through as they are; a signal death becomes 128 + the signal.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFile(scratch_.path() / (tag + ".out"));
    r.err = ReadFile(scratch_.path() / (tag + ".err"));
    return r;
  }

  Outcome Download(const std::vector<std::string> &args) {
    const auto started = Clock::now();
    // Every Download uses the tag "run", so it overwrites the previous run's output files; runs
    // here are one after another.
    return Wait(Start(args, "run"), "run", started);
  }

  // Runs `command` in the full-screen program, in this process on the
  // framework's test screen, with COM1 at `com1` and DOWNLOAD.SET for family f.
  template <typename Command>
  void OnScreen(const Family &f, const std::string &com1, Command command) {
    // The full-screen program runs in this process, so its directory, working directory, COM1 and
    // screen are changed only for the command and restored afterwards.
    const fs::path home = scratch_.path() / "screen";
    fs::create_directories(home);
    const fs::path old_cwd = fs::current_path();
    EXPECT_TRUE(SetProgramDirectory(home.string() + "/"));
    fs::current_path(home);
    // The family's baud goes on the second line and its mode on the eighth.
    std::ofstream(setfile_name) << "0\n" << f.baud << "\nN\n8\n1\n0\n0\n" << f.mode << "\n0\n\n";
    ::setenv("COM1", com1.c_str(), 1);
    // Beeps are swallowed so the test makes no sound.
    dos::set_bell_sink([](unsigned) {});
    tv::useTestScreen(80, 25);
    tv::test::reset();
    {
      struct AppDeleter {
        // The app is released through TObject::destroy rather than delete.
        void operator()(TMyApp *a) const { TObject::destroy(a); }
      };
      std::unique_ptr<TMyApp, AppDeleter> app(new TMyApp);
      // The global commander points at the app only while the command runs and is cleared before
      // the app is destroyed.
      XLT_Commander = app.get();
      staticbuffer[0] = '\0';
      command(*app);
      XLT_Commander = nullptr;
    }
    tv::test::reset();
    ::unsetenv("COM1");
    fs::current_path(old_cwd);
  }

  // The frames the full-screen "Download" of the same file sends to the same
  // kind of device.
  std::vector<std::string> FullScreenFrames(const Family &f, const std::string &file) {
    DevsimProcess &sim = Device(f.name);
    // A device of its own, so the command-line run's transcript is not mixed in; the file name and
    // Enter answer the file dialog.
    OnScreen(f, sim.path(), [&](TMyApp &app) {
      tv::test::pushText(file);
      tv::test::pushKey(kbEnter);
      app.download();  // the repeat question finds no answer: Cancel
    });
    // Stopped before the transcript is read, so every frame heard is in it.
    sim.stop();
    return FramesWithoutClock(sim);
  }

  ScratchDir scratch_{"cli_e2e_"};
  // Declared after scratch_ and initialised from it, so this member order must stay.
  const fs::path bin_ = scratch_.path() / "bin";
  const fs::path program_ = bin_ / "download";
  std::vector<std::unique_ptr<DevsimProcess>> sims_;
};

// ---- load, each family --------------------------------------------------------------

class CliLoad : public CliE2E, public ::testing::WithParamInterface<Family> {};

TEST_P(CliLoad, FlashHoldsTheFileAndTheLineCarriedTheFullScreenFrames) {
  const Family &f = GetParam();
  const std::string text = f.file();
  const std::string file = File("FILE.S2", text);
  DevsimProcess &sim = Device(f.name);
  // One port, no --quiet: progress is expected on stderr, nothing on stdout, and no "download: "
  // message line.
  const Outcome r = Download({"load", "--family", f.name, "--port", sim.path(), file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("\n100 % ready"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("download: "), std::string::npos) << r.err;  // no message
  sim.stop();
  ExpectFlashHolds(sim.flash(), f.flash_base, text);
  // The command line and the full-screen command must send the same frames, the clock fields
  // aside.
  EXPECT_EQ(FramesWithoutClock(sim), FullScreenFrames(f, file));
}

INSTANTIATE_TEST_SUITE_P(Families, CliLoad, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family> &i) { return std::string(i.param.name); });

// ---- refusals and silence -------------------------------------------------------------

TEST_F(CliE2E, CompatibilityRefusalIsStatusOneAndTheMessage) {
  // The device reports a ROM string that the check refuses, so nothing beyond the check may reach
  // the line.
  DevsimProcess &sim = Device("bcr", {"--rom-string", "BAD0311 "});
  const Outcome r = Download({"load", "--family", "bcr", "--port", sim.path(), "--quiet", File("A.S2", BcrFile())});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "download: S2 file not valid for this device!\n");
  sim.stop();
  for (const std::string &frame : fault_matrix::HeardFrames(sim.transcriptLines()))
    EXPECT_NE(frame.substr(0, 8), "1B584C54") << "XLT frame sent: " << frame;
}

TEST_F(CliE2E, SilentDeviceIsStatusOneWithinTheReplyWait) {
  // The device stops answering from point 1 on.
  DevsimProcess &sim = Device("hht", {"--silent-from", "1"});
  const Outcome r = Download({"version", "--family", "hht", "--port", sim.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "download: Device does not respond\n");
  EXPECT_EQ(r.out, "");
  EXPECT_LT(r.seconds, 3.0);  // one 500 ms character wait, not a hang
}

TEST_F(CliE2E, UsageIsStatusTwoAndHelpIsZero) {
  const Outcome missing = Download({"load", "--family", "bcr"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.rfind("download: missing FILE\nusage: download", 0), 0u) << missing.err;
  // --speed is not an option, so usage; --help on any subcommand prints usage on stdout and exits
  // 0.
  EXPECT_EQ(Download({"reset", "--speed", "9600"}).status, 2);
  const Outcome help = Download({"time", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: download", 0), 0u);
  EXPECT_EQ(help.err, "");
}

// ---- what the commands found out -----------------------------------------------

TEST_F(CliE2E, VersionAndChecksumReplyLinesOnStdout) {
  struct Row {
    const char *family;
    const char *command;
    std::vector<std::string> device;
    const char *out;
  };
  // The device options are the replies devsim gives in turn; the expected text shows each family's
  // own label layout.
  const Row rows[] = {
      {"bcr", "version", {"--z1", "R1.0", "--z1", "E2.0", "--z1", "T3.0", "--z1", "Enabled"},
       "ROM version       : R1.0\nExtension version : E2.0\nTKL version       : T3.0\nTKL state         : Enabled\n"},
      {"hht", "version", {"--z1", "R4.0", "--z1", "T5.0"}, "ROM version   : R4.0\nTKL version   : T5.0\n"},
      {"jvk", "version", {"--z1", "JVKV0330", "--z1", "R6.0"},
       "ROM version       : R6.0\nExtension version : JVKV0330\n"},
      {"bcr", "checksum", {"--zy", "1A2B", "--zy", "n.a."}, "ROM checksum       : 1A2B\nExtension checksum : Not present\n"},
      {"hht", "checksum", {"--zy", "3C4D", "--zy", "5E6F"}, "ROM checksum       : 3C4D\nExtension checksum : 5E6F\n"},
  };
  for (const Row &row : rows) {
    // Each row gets its own device; all stay running until TearDown.
    DevsimProcess &sim = Device(row.family, row.device);
    const Outcome r = Download({row.command, "--family", row.family, "--port", sim.path()});
    EXPECT_EQ(r.status, 0) << row.family << " " << row.command << ": " << r.err;
    EXPECT_EQ(r.out, row.out) << row.family << " " << row.command;
    EXPECT_EQ(r.err, "") << row.family << " " << row.command;
  }
}

// DOWNLOAD.SET is made read-only, so any attempt by the program to write it would fail and show;
// the file is checked byte for byte afterwards, and no DOWNLOAD.TMP may be left.
TEST_F(CliE2E, SettingsFileIsReadNeverWritten) {
  // DOWNLOAD.SET: COM1, an HHT; the device behind COM1 is an HHT.
  DevsimProcess &sim = Device("hht", {"--z1", "R7.0", "--z1", "T8.0"});
  const std::string settings = "0\n9600\nN\n8\n1\n0\n0\n1\n0\nC:\\\n";
  WriteFile(bin_ / "DOWNLOAD.SET", settings);
  fs::permissions(bin_ / "DOWNLOAD.SET", fs::perms::owner_read);
  ::setenv("COM1", sim.path().c_str(), 1);
  // Neither --family nor --port is given, so the family and COM1 come from DOWNLOAD.SET and COM1
  // from the environment.
  const Outcome version = Download({"version"});
  const Outcome reset = Download({"reset"});
  ::unsetenv("COM1");
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "ROM version   : R7.0\nTKL version   : T8.0\n");
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.err, "Resetting device\ndownload: Reset was successful.\n");
  EXPECT_EQ(ReadFile(bin_ / "DOWNLOAD.SET"), settings);
  EXPECT_FALSE(fs::exists(bin_ / "DOWNLOAD.TMP"));
}

TEST_F(CliE2E, S2SumIsTheChecksumCommandsTotal) {
  const std::string file = File("DEMO.S2", BcrFile());
  // The full-screen "Checksum S2 file" (no device needed).
  std::string shown;
  // The first family (BCR) with /dev/null as COM1, since summing a file needs no device.
  OnScreen(kFamilies[0], "/dev/null", [&](TMyApp &) {
    staticbuffer[0] = '\0';
    tv::test::pushText(file);
    tv::test::pushKey(kbEnter);
    CalculateChecksum();
    shown = staticbuffer;
  });
  ASSERT_EQ(shown.rfind("The checksum = ", 0), 0u) << shown;
  // 15 is the length of "The checksum = ", so the hex total follows it.
  const unsigned total = std::stoul(shown.substr(15), nullptr, 16);

  // From a script, maybe with no terminal type at all.
  const char *term = std::getenv("TERM");
  const std::string saved_term = term != nullptr ? term : "";
  ::unsetenv("TERM");
  const Outcome r = Download({"s2sum", file});
  if (term != nullptr) ::setenv("TERM", saved_term.c_str(), 1);
  EXPECT_EQ(r.status, 0) << r.err;
  char expected[40];
  std::snprintf(expected, sizeof expected, "%04X 800000 800FE1\n", total);  // demo.s2: 0x800000..0x800FE1
  EXPECT_EQ(r.out, expected);

  // A file that is not an S2 file gives status 1 and nothing on stdout.
  const Outcome fifo = Download({"s2sum", "/dev/zero"});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.out, "");
}

// ---- several ports at once -----------------------------------------------------------

std::string Lines(const std::string &text, const std::string &head) {
  // Keeps, in order, the lines that start with head.
  std::string picked;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(head, 0) == 0) picked += line + "\n";
  return picked;
}

// The port in front of a child's lines: a device path without its "/dev/".
std::string Label(const DevsimProcess &sim) { return sim.path().substr(5); }

// A single-port load first gives the time one download takes, against which three at once are
// measured.
TEST_F(CliE2E, ThreeReadersAtOnce) {
  const std::string text = BcrFile();
  const std::string file = File("FW.S2", text);
  DevsimProcess &one = Device("bcr");
  const Outcome single = Download({"load", "--family", "bcr", "--port", one.path(), file});
  ASSERT_EQ(single.status, 0) << single.err;

  std::vector<DevsimProcess *> sims;
  for (int i = 0; i < 3; ++i) sims.push_back(&Device("bcr"));
  const std::string a = Label(*sims[0]), b = Label(*sims[1]),
                    c = Label(*sims[2]);
  // Comma-separated ports and repeated --port options add up to three ports.
  const Outcome all = Download({"load", "--family", "bcr", "--port", sims[0]->path() + "," + sims[1]->path(), "--port",
                            sims[2]->path(), file});
  EXPECT_EQ(all.status, 0) << all.err;
  // One summary line per port, in the order given; progress with the port in front.
  EXPECT_NE(all.err.find(a + ": 100 % ready\n"), std::string::npos) << all.err;
  
  // Each port has exactly one "ok" summary line.
  EXPECT_EQ(Lines(all.err, a + ": ok") + Lines(all.err, b + ": ok") + Lines(all.err, c + ": ok"),
            a + ": ok\n" + b + ": ok\n" + c + ": ok\n");
  // Under twice the single run's time, so the three ports were loaded at the same time, not one
  // after another.
  EXPECT_LT(all.seconds, 2.0 * single.seconds) << "single " << single.seconds << " s";
  for (DevsimProcess *s : sims) {
    s->stop();
    ExpectFlashHolds(s->flash(), 0x800000, text);
  }

  // One of them silent: status 1, the others still loaded.
  std::vector<DevsimProcess *> again = {&Device("bcr"), &Device("bcr", {"--silent-from", "1"}), &Device("bcr")};
  const std::string silent = Label(*again[1]);
  const Outcome some = Download({"load", "--quiet", "--family", "bcr", "--port",
                             again[0]->path() + "," + again[1]->path() + "," + again[2]->path(), file});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(Lines(some.err, Label(*again[0]) + ": "),
            Label(*again[0]) + ": ok\n");
  // Its message as it came, then its summary: that message, the reply the
  // compatibility check waited for.
  EXPECT_EQ(Lines(some.err, silent + ": "), silent + ": Device does not respond\n" + silent +
                                                ": Device does not respond\n");
  EXPECT_EQ(Lines(some.err, Label(*again[2]) + ": "),
            Label(*again[2]) + ": ok\n");
  again[0]->stop();
  ExpectFlashHolds(again[0]->flash(), 0x800000, text);
}

TEST_F(CliE2E, StopSignalEndsEveryPortAndPortsStayLocked) {
  // Two readers that answer the compatibility check, then fall silent: the
  // downloads wait for the acknowledgement of the speed change.
  DevsimProcess &a = Device("bcr", {"--silent-from", "3"});
  DevsimProcess &b = Device("bcr", {"--silent-from", "3"});
  const std::string la = Label(a), lb = Label(b);
  const auto started = Clock::now();
  // Start instead of Download, so the test can act while the load runs.
  const pid_t pid = Start({"load", "--family", "bcr", "--port", a.path(), "--port", b.path(), File("F.S2", BcrFile())},
                          "many");
  // Both ports are open once both children have shown "Erasing".
  for (;;) {
    const std::string err = ReadFile(scratch_.path() / "many.err");
    if (err.find(la + ": Erasing\n") != std::string::npos && err.find(lb + ": Erasing\n") != std::string::npos) break;
    ASSERT_LT(Clock::now() - started, std::chrono::seconds(3)) << err;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A second run finds the port taken.
  const Outcome second = Download({"reset", "--family", "bcr", "--port", a.path()});
  EXPECT_EQ(second.status, 1);
  // Locking keeps a second program off a port one already uses.
  EXPECT_EQ(second.err, "download: Failed to open communication port. " + a.path() + ": in use by another program\n");

  ::kill(pid, SIGTERM);
  const Outcome r = Wait(pid, "many", started);
  EXPECT_EQ(r.status, 143);
  // Well under the 5 s acknowledgement wait, so the signal stopped the waiting at once.
  EXPECT_LT(r.seconds, 4.0);  // not the 5 s acknowledgement wait
  EXPECT_EQ(Lines(r.err, la + ": not") + Lines(r.err, lb + ": not"),
            la + ": not finished\n" + lb + ": not finished\n") << r.err;

  // One port, in this process: SIGINT.
  const auto again = Clock::now();
  DevsimProcess &c = Device("bcr", {"--silent-from", "3"});
  const pid_t one = Start({"load", "--family", "bcr", "--port", c.path(), File("G.S2", BcrFile())}, "one");
  // A single port gets no label in front of its progress lines.
  while (ReadFile(scratch_.path() / "one.err").find("Erasing\n") == std::string::npos) {
    ASSERT_LT(Clock::now() - again, std::chrono::seconds(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(one, SIGINT);
  const Outcome stopped = Wait(one, "one", again);
  EXPECT_EQ(stopped.status, 130);
  EXPECT_EQ(Lines(stopped.err, "download: "), "download: stopped by a signal\n");
}

}  // namespace
