/*
 * Turns download's argv into a CommandLine in one pass: argv[1] must name a subcommand, options
 * fill the fields, and bare words are collected and checked against the subcommand at the end. The
 * first problem stops parsing with Outcome::Usage and a one-line reason. ParsePort reads each port
 * text, both inside --port lists and for callers that use it directly.
 */
#include "console/command_line.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace {

constexpr const char *kSubcommands[] = {"load", "version", "checksum", "reset", "time", "s2sum"};
constexpr const char *kFamilies[] = {"bcr", "hht", "jvk", "mzn"};  // download_mode order

// Only these two subcommands take FILE; every other one refuses a bare argument.
bool NeedsFile(const std::string &sub) { return sub == "load" || sub == "s2sum"; }

std::optional<int> SmallNumber(const std::string &text) {
  // At most nine digits keeps std::stoi below INT_MAX (999999999 fits), so stoi cannot throw here;
  // empty, signed or spaced text gives nullopt.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return std::stoi(text);
}

std::string Lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

CommandLine Refuse(CommandLine line, std::string why) {
  line.outcome = CommandLine::Outcome::Usage;
  line.error = std::move(why);
  return line;
}

}  // namespace

bool IsSubcommand(const char *word) {
  if (word == nullptr) return false;
  for (const char *s : kSubcommands)
    if (std::strcmp(word, s) == 0) return true;
  return false;
}

std::optional<PortChoice> ParsePort(const std::string &text) {
  if (text.empty()) return std::nullopt;
  std::string number = text;
  const std::string lower = Lower(text);
  // A case-insensitive COM prefix counts only when digits follow: "com3" becomes "3", while "COMX"
  // stays whole and ends up as a path.
  if (lower.rfind("com", 0) == 0 && SmallNumber(text.substr(3))) number = text.substr(3);
  if (auto n = SmallNumber(number)) {
    // Numbers map to COM1..COM4 as index 0..3; "0", "5" or "COM9" are refused rather than treated
    // as paths.
    if (*n < 1 || *n > 4) return std::nullopt;
    return PortChoice{*n - 1, "", "COM" + std::to_string(*n)};
  }
  // "/dev/ttyUSB1" is "ttyUSB1" in front of its lines; other paths as given.
  std::string label = text.rfind("/dev/", 0) == 0 && text.size() > 5 ? text.substr(5) : text;
  // Any other non-empty text is a path; "/dev/" alone keeps itself as the label because nothing
  // follows the prefix.
  return PortChoice{-1, text, label};
}

CommandLine ParseCommandLine(int argc, char **argv) {
  CommandLine line;
  if (argc < 2 || !IsSubcommand(argv[1])) return Refuse(line, "no subcommand");
  line.subcommand = argv[1];
  const bool offline = line.subcommand == "s2sum";
  std::vector<std::string> files;
  bool options_end = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Bare words, a lone "-", and everything after "--" are collected as files.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      line.outcome = CommandLine::Outcome::Help;
      return line;
    }
    std::string name = arg, value;
    bool has_value = false;
    // Only the long form splits at '=': "--port=COM1" gives name "--port" and value "COM1";
    // without '=' the value is the next argument.
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    if (name == "--yes" || name == "--quiet") {
      if (has_value) return Refuse(line, name + " takes no value");
      (name == "--yes" ? line.yes : line.quiet) = true;
      continue;
    }
    // Anything else starting with '-', including short forms such as "-y", is refused before the
    // s2sum check, so an unknown option is reported as unknown.
    if (name != "--family" && name != "--port" && name != "--baud") return Refuse(line, "unknown option " + arg);
    // s2sum works on a file only, so the port, family and rate options are refused for it, while
    // --yes and --quiet pass.
    if (offline) return Refuse(line, name + " is not an option of s2sum");
    if (!has_value) {
      if (i + 1 >= argc) return Refuse(line, name + " needs a value");
      // The next word is taken as the value even if it starts with '-', so "--port --yes" makes
      // "--yes" a port path.
      value = argv[++i];
    }
    if (name == "--family") {
      const std::string f = Lower(value);
      // A repeated --family replaces the earlier one. The reset comes first so an unknown name
      // cannot leave the previous match in place.
      line.family.reset();
      for (size_t k = 0; k < std::size(kFamilies); ++k)
        if (f == kFamilies[k]) line.family = static_cast<int16_t>(k);
      if (!line.family) return Refuse(line, "unknown family " + value);
    } else if (name == "--baud") {
      auto n = SmallNumber(value);
      if (!n || *n <= 0) return Refuse(line, "bad rate " + value);
      line.baud = *n;
    } else {
      // Ports from a comma list and from repeated --port options all accumulate in order. An empty
      // piece, as in "COM1,,COM2" or a trailing comma, fails ParsePort.
      size_t start = 0;
      for (;;) {
        const size_t comma = value.find(',', start);
        const std::string one = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto port = ParsePort(one);
        if (!port) return Refuse(line, "bad port \"" + one + "\"");
        line.ports.push_back(*port);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
  }
  // Files are checked only after all options, so FILE may come before or between options.
  if (NeedsFile(line.subcommand)) {
    if (files.empty()) return Refuse(line, "missing FILE");
    if (files.size() > 1) return Refuse(line, "one FILE only");
    line.file = files.front();
  } else if (!files.empty()) {
    return Refuse(line, "unexpected argument " + files.front());
  }
  line.outcome = CommandLine::Outcome::Run;
  return line;
}

const char *UsageText() {
  return "usage: download                            the full-screen program (also with /D)\n"
         "       download load     [options] FILE    load FILE into the device\n"
         "       download version  [options]         show the device's software version\n"
         "       download checksum [options]         show the device's software checksum\n"
         "       download reset    [options]         reset the device\n"
         "       download time     [options]         send the PC's date and time\n"
         "       download s2sum    FILE              checksum, lowest and end address of an S2 file\n"
         "options:\n"
         "  --family bcr|hht|jvk|mzn  device family (default: the one in DOWNLOAD.SET)\n"
         "  --port COMn|n|PATH        port (default: the one in DOWNLOAD.SET); several ports,\n"
         "                            repeated or comma-separated, are served all at once\n"
         "  --baud N                  line rate (default: the family's rate)\n"
         "  --yes                     answer Yes where a command cannot go on without it\n"
         "  --quiet                   no progress texts\n"
         "  -h, --help                this text\n"
         "exit status: 0 success, 1 the device or the file failed, 2 usage,\n"
         "             130/143 stopped by SIGINT/SIGTERM\n";
}
