// devsim's command line: defaults that follow other options, and refusals.
#include <gtest/gtest.h>

#include "command_line.h"

using namespace devsim;

namespace {

// Takes the arguments by value so each test can pass a brace list of strings.
CommandLineResult parse(std::vector<std::string> args, RunOptions& options, std::string& error) {
  return parseCommandLine(args, options, error);
}

}  // namespace

TEST(CommandLine, DerivedGeometry) {
  RunOptions o;
  std::string error;
  // A BCR's flash base follows from its ROM string; one starting with BAD gives 0x020000.
  ASSERT_EQ(parse({"--kind", "bcr", "--rom-string", "BAD0200 "}, o, error), CommandLineResult::Run) << error;
  EXPECT_EQ(o.device.flashBase, 0x020000u);

  // Resetting between parses keeps values from the previous case out. The --kind=value form is
  // accepted as well as a separate value.
  o = {};
  ASSERT_EQ(parse({"--kind=mzn", "--flash-type", "E2 20 00"}, o, error), CommandLineResult::Run) << error;
  // The MZN's erase block follows from the flash type given.
  EXPECT_EQ(o.device.eraseBlock, 0x10000u);
  // Flash type bytes are hex, written with or without spaces; "2001" below gives 20 01.
  EXPECT_EQ(o.device.flashTypeAnswer, (Bytes{0xE2, 0x20, 0x00}));

  o = {};
  // Explicit --erase-block and --flash-base win over the values the kind and flash type would
  // give.
  ASSERT_EQ(parse({"--kind", "krz5820", "--flash-type", "2001", "--erase-block", "0x8000", "--flash-base",
                   "0x280000"},
                  o, error),
            CommandLineResult::Run)
      << error;
  EXPECT_EQ(o.device.eraseBlock, 0x8000u);
  EXPECT_EQ(o.device.flashBase, 0x280000u);
  EXPECT_EQ(o.device.flashTypeAnswer, (Bytes{0x20, 0x01}));

  o = {};
  // Repeated --no-ack values, comma lists included, merge into one set; repeated --zy lines are
  // kept in order.
  ASSERT_EQ(parse({"--kind", "hht", "--no-ack", "1,5", "--no-ack", "9", "--zy", "AAAA", "--zy", "BBBB"}, o, error),
            CommandLineResult::Run);
  EXPECT_EQ(o.faults.noAck, (std::set<long>{1, 5, 9}));
  EXPECT_EQ(o.device.zyLines, (std::vector<std::string>{"AAAA", "BBBB"}));
}

TEST(CommandLine, Refusals) {
  // Each must be refused with a message: no options, an unknown or value-less --kind, values an
  // option does not take, a value on --pace, an unknown option and a stray word.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--kind", "xyz"},
      {"--kind"},
      {"--kind", "bcr", "--model", "C"},
      {"--kind", "bcr", "--tkl", "on"},
      {"--kind", "bcr", "--nak", "0"},
      {"--kind", "bcr", "--rate", "fast"},
      {"--kind", "bcr", "--flash-type", "A4X"},
      {"--kind", "bcr", "--pace=yes"},
      {"--kind", "bcr", "--whatever"},
      {"--kind", "bcr", "stray"},
  };
  for (const auto& args : bad) {
    RunOptions o;
    std::string error;
    // The last argument names the failing case in the message.
    EXPECT_EQ(parse(args, o, error), CommandLineResult::Error) << (args.empty() ? "" : args.back());
    EXPECT_FALSE(error.empty());
  }
  RunOptions o;
  std::string error;
  // --help gives Help rather than Run, even after valid options.
  EXPECT_EQ(parse({"--kind", "bcr", "--help"}, o, error), CommandLineResult::Help);
}

// Every option the parser knows is explained in --help.
TEST(CommandLine, HelpNamesEveryOption) {
  const std::string help = helpText();
  // Some names end in a space so that, for example, --flash is not counted as found inside
  // --flash-base.
  for (const char* name :
       {"--kind", "--link", "--transcript", "--flash ", "--flash-preload", "--flash-base", "--flash-size",
        "--sector-size", "--erase-block", "--rate", "--any-rate", "--pace", "--exit-on-hangup", "--frame-timeout",
        "--z1", "--rom-version", "--ext-version", "--tkl-version", "--tkl ", "--os-version", "--zy", "--rom-string",
        "--model", "--no-38400", "--kz-answer", "--flash-type", "--krz-version", "--krz-rom-version", "--no-os",
        "--no-ack", "--nak", "--noise ", "--noise-bytes", "--silent-from", "--hangup"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}
