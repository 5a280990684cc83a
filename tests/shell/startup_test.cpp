/*
 * Tests two start-up steps. ScanArguments is given built argument vectors, and the test checks
 * which arguments set the DEBUG flag. SetProgramFiles must put program_path, setfile_name and
 * tempfile_name in the running executable's own directory, whatever argument it gets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/globals.h"
#include "shell/startup.h"

namespace {

// Puts "download" in front as the program name and ends argv with a null pointer, as main receives
// them. DEBUG is first set to 7, so a result of 0 shows that ScanArguments cleared it.
uint8_t DebugFor(std::vector<std::string> args) {
  args.insert(args.begin(), "download");
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  DEBUG = 7;
  ScanArguments(static_cast<int>(args.size()), argv.data());
  return DEBUG;
}

TEST(Startup, DebugFlagFromTheLastTwoCharacterArgument) {
  // Only an argument of exactly two characters counts, and the last such argument decides: "/D" or
  // "/d" gives 1, and anything else gives 0.
  struct Case { std::vector<std::string> args; uint8_t debug; } cases[] = {
      {{}, 0},
      {{"/D"}, 1},
      {{"/d"}, 1},
      {{"-D"}, 0},
      {{"/DX"}, 0},
      {{"/E"}, 0},
      {{"/D", "/E"}, 0},       // only the last one counts
      {{"/E", "/d"}, 1},
      {{"/d", "file.s2"}, 1},  // longer arguments do not count
      {{"/D", "-x"}, 0},
  };
  for (const auto &c : cases) {
    std::string shown;
    for (const auto &a : c.args) shown += a + " ";
    EXPECT_EQ(DebugFor(c.args), c.debug) << shown;
  }
}

TEST(Startup, ProgramFilesBesideTheExecutable) {
  ASSERT_TRUE(SetProgramFiles("anything"));
  // The expected directory comes from the real executable's path, with a trailing slash, which the
  // file names are built on.
  const std::string dir = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(std::string(program_path), dir);
  EXPECT_EQ(std::string(setfile_name), dir + "DOWNLOAD.SET");
  EXPECT_EQ(std::string(tempfile_name), dir + "DOWNLOAD.TMP");
}

}  // namespace
