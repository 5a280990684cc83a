// The subcommands of download: what the command line asks for.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A port as given: a COM number (index 0..3) or a device path.
struct PortChoice {
  int index = -1;     // 0..3 for COM1..COM4, -1 for a path
  std::string path;   // when index is -1
  std::string label;  // what its output lines start with ("COM2", "ttyUSB1")
};

struct CommandLine {
  enum class Outcome { Run, Help, Usage };
  Outcome outcome = Outcome::Usage;
  std::string error;       // why the line is not usable (Usage)
  std::string subcommand;  // load, version, checksum, reset, time, s2sum
  std::optional<int16_t> family;
  std::optional<int32_t> baud;
  std::vector<PortChoice> ports;
  bool yes = false;
  bool quiet = false;
  std::string file;
};

// True when word is one of the subcommands (the program then runs without a screen).
bool IsSubcommand(const char *word);
// argv[1] is the subcommand.
CommandLine ParseCommandLine(int argc, char **argv);
// "COM2", "2" or a path; nullopt for a COM number outside 1..4 or an empty text.
std::optional<PortChoice> ParsePort(const std::string &text);
const char *UsageText();
