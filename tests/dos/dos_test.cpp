/*
 * Checks the dos layer's emulation on Linux: converting between drive-letter and slash paths,
 * changing and reporting the current directory, a single drive C, file lookup and removal,
 * starting child programs with exact arguments and exit codes, picking the command interpreter,
 * and the clock, speaker and memory queries. Tests that touch the file system use DosDirTest,
 * which creates a fresh directory under /tmp and restores the previous working directory
 * afterwards, so a change_directory call in one test cannot affect the next. Environment variables
 * and signal actions changed inside a test are unset or restored before it ends.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory, left again with the previous current directory.
class DosDirTest : public ::testing::Test {
protected:
  // The working directory is saved first so TearDown can return to it even if the test changed
  // directory; mkdtemp rewrites the six X characters in place, so tmpl names the created directory
  // afterwards.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/dos_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // The process leaves the scratch directory before deleting it, so it never sits in a removed
  // working directory.
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  // The script gets owner read, write and execute permission only, which is enough for run_program
  // to start it directly.
  void write_script(const std::string &name, const std::string &body) {
    std::ofstream(dir_ / name) << "#!/bin/sh\n" << body;
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }
  fs::path old_cwd_;
  fs::path dir_;
};

// Drive C maps to the root, the drive-relative "C:WORK" becomes relative, and a bare "C:" becomes
// "."; any other drive letter, upper or lower case, gives the empty string. Paths already in slash
// form pass through unchanged.
TEST(DosPaths, DosToLinux) {
  struct Case { const char *in, *out; } cases[] = {
      {"C:\\WORK", "/WORK"},
      {"c:\\work\\a.s2", "/work/a.s2"},
      {"C:\\", "/"},
      {"\\WORK", "/WORK"},
      {"WORK\\A", "WORK/A"},
      {"C:WORK", "WORK"},
      {"C:", "."},
      {"/usr/bin", "/usr/bin"},
      {"rel/x", "rel/x"},
      {"D:\\WORK", ""},
      {"a:", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(dos::to_linux_path(c.in), c.out) << c.in;
}

// Each case must also round-trip: converting to DOS form and back gives the original Linux path,
// for absolute and relative paths alike.
TEST(DosPaths, LinuxToDos) {
  struct Case { const char *in, *out; } cases[] = {
      {"/WORK", "C:\\WORK"},
      {"/", "C:\\"},
      {"/work/sub/a.s2", "C:\\work\\sub\\a.s2"},
      {"rel/x", "rel\\x"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(dos::to_dos_path(c.in), c.out) << c.in;
    EXPECT_EQ(dos::to_linux_path(dos::to_dos_path(c.in)), c.in) << c.in;
  }
}

// A blank inside the directory name checks that the path is handled whole. current_directory is
// the DOS path without its "C:" prefix, so it starts with a backslash and is just "\" at the root.
TEST_F(DosDirTest, ChangeDirectoryAcceptsBothForms) {
  fs::create_directory(dir_ / "Sub Dir");
  std::string dos_form = dos::to_dos_path((dir_ / "Sub Dir").string());
  ASSERT_TRUE(dos::change_directory(dos_form));
  EXPECT_EQ(fs::current_path(), dir_ / "Sub Dir");
  EXPECT_EQ(dos::current_dos_path(), dos_form);
  EXPECT_EQ(dos::current_directory(), dos_form.substr(2));
  EXPECT_EQ(dos::current_directory().front(), '\\');

  ASSERT_TRUE(dos::change_directory(".."));
  EXPECT_EQ(fs::current_path(), dir_);
  ASSERT_TRUE(dos::change_directory(dir_.string() + "/Sub Dir"));
  EXPECT_EQ(fs::current_path(), dir_ / "Sub Dir");

  // Another drive, an empty name and a missing directory each return false and leave the working
  // directory where it was.
  EXPECT_FALSE(dos::change_directory("D:\\"));
  EXPECT_FALSE(dos::change_directory(""));
  EXPECT_FALSE(dos::change_directory(dir_.string() + "/missing"));
  EXPECT_EQ(fs::current_path(), dir_ / "Sub Dir");

  ASSERT_TRUE(dos::change_directory("C:\\"));
  EXPECT_EQ(dos::current_dos_path(), "C:\\");
  EXPECT_EQ(dos::current_directory(), "\\");
}

// Drive 3 is C, the only one: selecting 1 or 4 fails and the current drive stays 3.
TEST(DosDrive, OnlyDriveC) {
  EXPECT_EQ(dos::current_drive(), 3);
  EXPECT_TRUE(dos::select_drive(3));
  EXPECT_FALSE(dos::select_drive(1));
  EXPECT_FALSE(dos::select_drive(4));
  EXPECT_EQ(dos::current_drive(), 3);
}

// file_exists is given the DOS form and file_readable the Linux one. find_file_nocase returns the
// name as spelled on disk when a file matches without regard to case, and nothing when none does.
TEST_F(DosDirTest, ExistenceDeletionAndCaseInsensitiveLookup) {
  std::ofstream(dir_ / "upload.exe") << "x";
  std::string dos_name = dos::to_dos_path((dir_ / "upload.exe").string());
  EXPECT_TRUE(dos::file_exists(dos_name));
  EXPECT_TRUE(dos::file_readable((dir_ / "upload.exe").string()));
  EXPECT_FALSE(dos::file_readable(dir_.string()));  // a directory is not a readable file

  auto found = dos::find_file_nocase((dir_ / "UPLOAD.EXE").string());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, (dir_ / "upload.exe").string());
  EXPECT_FALSE(dos::find_file_nocase((dir_ / "GRAMBCR.EXE").string()).has_value());

  // A second removal fails because the file is already gone.
  EXPECT_TRUE(dos::remove_file(dos_name));
  EXPECT_FALSE(dos::file_exists((dir_ / "upload.exe").string()));
  EXPECT_FALSE(dos::remove_file(dos_name));
}

TEST_F(DosDirTest, ChildGetsEachArgumentUnchanged) {
  // The child writes each argument on its own line.
  write_script("echoargs", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"\nexit 3\n");
  std::string out = (dir_ / "out.txt").string();
  ::setenv("OUT", out.c_str(), 1);
  // The arguments hold blanks, shell metacharacters and an empty string; a shell in between would
  // split, expand or drop them, so the read-back list equals this one only if each reached the
  // child as one unchanged argv entry.
  std::vector<std::string> args = {"/p1", "my file; rm -rf $HOME `x` | y & z \"q\" 'r' *.S2", ""};
  // The script's exit 3 shows that run_program returns the child's exit status.
  EXPECT_EQ(dos::run_program((dir_ / "echoargs").string(), args), 3);
  ::unsetenv("OUT");

  std::ifstream in(out);
  std::vector<std::string> got;
  for (std::string line; std::getline(in, line);) got.push_back(line);
  EXPECT_EQ(got, args);
}

TEST_F(DosDirTest, ExitCodesAndStartFailures) {
  write_script("code7", "exit 7\n");
  write_script("killed", "kill -TERM $$\n");
  std::ofstream(dir_ / "notexec") << "#!/bin/sh\nexit 0\n";
  // Bare names resolve against the current directory, hence the directory change.
  fs::current_path(dir_);
  EXPECT_EQ(dos::run_program("code7", {}), 7);                  // bare name: current directory
  EXPECT_EQ(dos::run_program(dos::to_dos_path((dir_ / "code7").string()), {}), 7);
  // A child killed by a signal is reported as 128 plus the signal number: SIGTERM gives 143.
  EXPECT_EQ(dos::run_program("killed", {}), 128 + 15);
  // A missing file, a file without execute permission, another drive and a name found only on PATH
  // all give kNotStarted; only run_program_in_path searches PATH.
  EXPECT_EQ(dos::run_program("missing.exe", {}), dos::kNotStarted);
  EXPECT_EQ(dos::run_program("notexec", {}), dos::kNotStarted);
  EXPECT_EQ(dos::run_program("D:\\UPLOAD.EXE", {}), dos::kNotStarted);
  EXPECT_EQ(dos::run_program("true", {}), dos::kNotStarted);     // never from PATH
  EXPECT_EQ(dos::run_program_in_path("true", {}), 0);
}

TEST_F(DosDirTest, CommandInterpreterFromComspecThenShell) {
  write_script("myshell", "exit 5\n");
  std::string shell = (dir_ / "myshell").string();
  // The old values are copied into strings because pointers from getenv need not stay valid after
  // setenv and unsetenv.
  const char *old_comspec = std::getenv("COMSPEC");
  const char *old_shell = std::getenv("SHELL");
  std::string saved_comspec = old_comspec ? old_comspec : "";
  std::string saved_shell = old_shell ? old_shell : "";

  ::unsetenv("COMSPEC");
  ::unsetenv("SHELL");
  // With neither variable set there is no interpreter and nothing starts; SHELL is used next, and
  // COMSPEC wins once both are set.
  EXPECT_EQ(dos::command_interpreter(), "");
  EXPECT_EQ(dos::run_command_interpreter(), dos::kNotStarted);
  ::setenv("SHELL", shell.c_str(), 1);
  EXPECT_EQ(dos::run_command_interpreter(), 5);
  ::setenv("COMSPEC", "/bin/true", 1);
  EXPECT_EQ(dos::command_interpreter(), "/bin/true");
  EXPECT_EQ(dos::run_command_interpreter(), 0);

  if (old_comspec) ::setenv("COMSPEC", saved_comspec.c_str(), 1); else ::unsetenv("COMSPEC");
  if (old_shell) ::setenv("SHELL", saved_shell.c_str(), 1); else ::unsetenv("SHELL");
}

TEST_F(DosDirTest, ProgramDirectoryFromAnyPath) {
  // /proc/self/exe wins: the test binary's own directory.
  std::string dir = dos::program_directory("x");
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(fs::path(dir), fs::canonical("/proc/self/exe").parent_path().string() + "/");
}

// Wall time must cover the full 120 ms yet stay under 400 ms, while CPU time stays below 50 ms,
// which a busy-wait loop would exceed.
TEST(DosClock, DelayKeepsDurationWithoutSpinning) {
  uint64_t t0 = dos::monotonic_ms();
  std::clock_t c0 = std::clock();
  dos::delay(120);
  uint64_t elapsed = dos::monotonic_ms() - t0;
  double cpu_ms = 1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC;
  EXPECT_GE(elapsed, 120u);
  EXPECT_LT(elapsed, 400u);
  EXPECT_LT(cpu_ms, 50.0);
}

// Only ranges are checked, since the values depend on the clock: day_of_week at most 6, hundredths
// at most 99.
TEST(DosClock, DateAndTimeInRange) {
  dos::DosDateTime dt = dos::now();
  EXPECT_GE(dt.date.year, 2020);
  EXPECT_TRUE(dt.date.month >= 1 && dt.date.month <= 12);
  EXPECT_TRUE(dt.date.day >= 1 && dt.date.day <= 31);
  EXPECT_LE(dt.date.day_of_week, 6);
  EXPECT_LE(dt.time.hour, 23);
  EXPECT_LE(dt.time.minute, 59);
  EXPECT_LE(dt.time.second, 59);
  EXPECT_LE(dt.time.hundredths, 99);
}

// The bell sink captures tones in place of sounding them. beep must call it exactly once with 400
// and still take its 100 ms, and sound(0) must add no tone; the sink is cleared before the check
// so later tests do not write into this vector.
TEST(DosSpeaker, BeepRingsOnceAndKeepsDuration) {
  std::vector<unsigned> tones;
  dos::set_bell_sink([&](unsigned hz) { tones.push_back(hz); });
  uint64_t t0 = dos::monotonic_ms();
  dos::beep(400, 100);
  dos::sound(0);
  EXPECT_GE(dos::monotonic_ms() - t0, 100u);
  dos::set_bell_sink({});
  EXPECT_EQ(tones, std::vector<unsigned>{400});
}

// Only a lower bound of 1 MiB is checked.
TEST(DosMemory, ReportsSomething) { EXPECT_GT(dos::free_memory(), 1024u * 1024u); }

}  // namespace

namespace {

TEST_F(DosDirTest, ChildGetsDefaultSignals) {
  // An ignored SIGTERM in the parent must not reach the child.
  write_script("selfterm", "kill -TERM $$\nexit 0\n");
  // SIGTERM is ignored in the parent around the call and restored afterwards. An ignored action
  // survives exec, so the script would reach exit 0 if the child inherited it; the expected 128 +
  // SIGTERM requires the child to start with the default action.
  struct sigaction old {};
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ign, &old);
  int rc = dos::run_program((dir_ / "selfterm").string(), {});
  ::sigaction(SIGTERM, &old, nullptr);
  EXPECT_EQ(rc, 128 + SIGTERM);
}

}  // namespace
