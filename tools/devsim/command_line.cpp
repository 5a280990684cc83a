/*
 * Parses devsim's arguments in two passes. The first pass splits each "--name=value" or "--name
 * value" into a name/value pair, using the list of value-taking options. The second pass loads the
 * defaults of the --kind given and applies every option on top in command-line order, so a later
 * repeat of a single-value option overrides an earlier one. Geometry that depends on other answers
 * (BCR flash base, MZN and KRZ 5820 erase block, MZN sector size) is derived last, unless the user
 * gave it outright. helpText holds the usage text.
 */
#include "command_line.h"

#include <charconv>
#include <optional>

namespace devsim {
namespace {

// Accepts decimal, or hex after a "0x"/"0X" prefix, and the whole text must be used: "0x10" gives
// 16, while "12a", "" and out-of-range values give nullopt. A leading '-' is accepted in decimal,
// so callers check the range.
std::optional<long> parseNumber(const std::string& text) {
  long value = 0;
  int base = 10;
  std::string_view digits = text;
  // The size > 2 test means a bare "0x" stays decimal and fails at the 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// "3" or "3,7,9" into the set.
bool addNumbers(const std::string& text, std::set<long>& into) {
  // Each comma-separated piece must be a number of at least 1. "3,7,9" adds {3, 7, 9}, and
  // duplicates merge in the set.
  std::size_t start = 0;
  // Using <= lets a trailing comma produce an empty last piece. That piece fails to parse, as does
  // an empty piece from ",,".
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const auto n = parseNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!n || *n < 1) return false;
    into.insert(*n);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// Options that take a value.
const char* const kValueOptions[] = {
    "--kind", "--link", "--transcript", "--flash", "--flash-preload", "--flash-base", "--flash-size",
    "--sector-size", "--erase-block", "--rate", "--frame-timeout", "--z1", "--rom-version", "--ext-version",
    "--tkl-version", "--tkl", "--os-version", "--zy", "--rom-string", "--model", "--kz-answer",
    "--flash-type", "--krz-version", "--krz-rom-version", "--no-ack", "--nak", "--noise", "--noise-bytes",
    "--silent-from", "--hangup"};

// This is a linear search of kValueOptions. Names not in the list are treated as flags here, and
// unknown ones are reported in the second pass.
bool takesValue(const std::string& name) {
  for (const char* o : kValueOptions) {
    if (name == o) return true;
  }
  return false;
}

// value stays empty for options given as plain flags.
struct Arg {
  std::string name;
  std::string value;
};

}  // namespace

// Returns Help, Error with error set, or Run with options filled.
CommandLineResult parseCommandLine(const std::vector<std::string>& args, RunOptions& options, std::string& error) {
  std::vector<Arg> parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    // Help wins only when it is reached before an error. In "--link --help" the second word is
    // used as the value of --link instead.
    if (name == "--help" || name == "-h") return CommandLineResult::Help;
    // Every argument must start with "--". A word such as "-x" or "file" is rejected.
    if (name.rfind("--", 0) != 0) {
      error = "unexpected argument '" + name + "'";
      return CommandLineResult::Error;
    }
    // In the "=" form the value may be empty, as in "--link=".
    const auto eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      // A flag written with "=" is refused, for example "--pace=1".
      if (!takesValue(name)) {
        error = "option " + name + " takes no value";
        return CommandLineResult::Error;
      }
    } else if (takesValue(name)) {
      if (i + 1 >= args.size()) {
        error = "option " + name + " needs a value";
        return CommandLineResult::Error;
      }
      // The next argument is taken as the value even if it starts with "--".
      value = args[++i];
    }
    parsed.push_back({name, value});
  }

  // The kind decides every default, so it is applied before the rest.
  std::optional<DeviceKind> kind;
  // If --kind appears more than once, the last one decides.
  for (const auto& a : parsed) {
    if (a.name == "--kind") {
      kind = kindFromName(a.value);
      if (!kind) {
        error = "unknown kind '" + a.value + "' (bcr, hht, jvk, mzn, krz4820, krz5820)";
        return CommandLineResult::Error;
      }
    }
  }
  if (!kind) {
    error = "--kind is required";
    return CommandLineResult::Error;
  }
  DeviceConfig& d = options.device;
  // This replaces the whole device config with the kind's defaults before any option is applied,
  // so the order of options on the line does not matter for --kind.
  d = defaultConfig(*kind);
  bool flashBaseGiven = false, sectorSizeGiven = false, eraseBlockGiven = false;

  for (const auto& a : parsed) {
    const std::string& n = a.name;
    const std::string& v = a.value;
    // Parses v and checks it against the closed range [min, max], setting the message on failure.
    auto number = [&](long min, long max, long& out) {
      const auto x = parseNumber(v);
      if (!x || *x < min || *x > max) {
        error = "bad value '" + v + "' for " + n;
        return false;
      }
      out = *x;
      return true;
    };
    long x = 0;
    // --kind was applied above, and this empty branch keeps it out of the unknown-option error.
    if (n == "--kind") {
    } else if (n == "--link") {
      options.linkPath = v;
    } else if (n == "--transcript") {
      options.transcriptPath = v;
    } else if (n == "--flash") {
      options.flashPath = v;
    } else if (n == "--flash-preload") {
      d.flashPreload = v;
    } else if (n == "--flash-base") {
      // A flash base may be at most 0xFFFFFF, while the sizes below run from 1 to 0x1000000.
      if (!number(0, 0xFFFFFF, x)) return CommandLineResult::Error;
      d.flashBase = static_cast<std::uint32_t>(x);
      flashBaseGiven = true;
    } else if (n == "--flash-size") {
      if (!number(1, 0x1000000, x)) return CommandLineResult::Error;
      d.flashSize = static_cast<std::uint32_t>(x);
    } else if (n == "--sector-size") {
      if (!number(1, 0x1000000, x)) return CommandLineResult::Error;
      d.sectorSize = static_cast<std::uint32_t>(x);
      sectorSizeGiven = true;
    } else if (n == "--erase-block") {
      if (!number(1, 0x1000000, x)) return CommandLineResult::Error;
      d.eraseBlock = static_cast<std::uint32_t>(x);
      eraseBlockGiven = true;
    } else if (n == "--rate") {
      if (!number(50, 4'000'000, x)) return CommandLineResult::Error;
      d.rate = static_cast<int>(x);
    } else if (n == "--any-rate") {
      d.anyRate = true;
    } else if (n == "--pace") {
      options.pace = true;
    } else if (n == "--exit-on-hangup") {
      options.exitOnHangup = true;
    } else if (n == "--frame-timeout") {
      if (!number(1, 3'600'000, x)) return CommandLineResult::Error;
      options.frameTimeout = std::chrono::milliseconds(x);
    } else if (n == "--z1") {
      // Each --z1 appends one line to z1Override, in order.
      d.z1Override.push_back(v);
    } else if (n == "--rom-version") {
      d.romVersion = v;
    } else if (n == "--ext-version") {
      d.extVersion = v;
    } else if (n == "--tkl-version") {
      d.tklVersion = v;
    } else if (n == "--tkl") {
      if (v != "enabled" && v != "disabled") {
        error = "--tkl takes enabled or disabled";
        return CommandLineResult::Error;
      }
      d.tklEnabled = v == "enabled";
    } else if (n == "--os-version") {
      d.osVersion = v;
    } else if (n == "--zy") {
      // The first --zy replaces the kind's default lines, and later ones append. For bcr, "--zy A
      // --zy B" gives {"A", "B"}, not the two defaults plus A and B.
      if (d.zyLines == defaultConfig(*kind).zyLines) d.zyLines.clear();
      d.zyLines.push_back(v);
    } else if (n == "--rom-string") {
      d.romString = v;
    } else if (n == "--model") {
      if (v != "A" && v != "B") {
        error = "--model takes A or B";
        return CommandLineResult::Error;
      }
      // The model is stored as the character 'A' or 'B'.
      d.readerModel = v[0];
    } else if (n == "--no-38400") {
      d.fast38400 = false;
    } else if (n == "--kz-answer") {
      // "none" leaves the device with no KZ answer at all.
      if (v == "none") {
        d.kzAnswer.reset();
      } else {
        const auto bytes = parseHexArgument(v);
        // The value must decode to exactly one byte.
        if (!bytes || bytes->size() != 1) {
          error = "--kz-answer takes one hex byte or none";
          return CommandLineResult::Error;
        }
        d.kzAnswer = (*bytes)[0];
      }
    } else if (n == "--flash-type") {
      const auto bytes = parseHexArgument(v);
      // Up to 16 bytes are taken and stored as given.
      if (!bytes || bytes->size() > 16) {
        error = "--flash-type takes hex bytes (chip, maker, third)";
        return CommandLineResult::Error;
      }
      d.flashTypeAnswer = *bytes;
    } else if (n == "--krz-version") {
      d.krzVersion = v;
    } else if (n == "--krz-rom-version") {
      d.krzRomVersion = v;
    } else if (n == "--no-os") {
      d.osPresent = false;
    } else if (n == "--no-ack" || n == "--nak" || n == "--noise") {
      // Selects which frame-number set to fill. Repeating an option adds to the same set.
      auto& set = n == "--no-ack" ? options.faults.noAck : n == "--nak" ? options.faults.nak : options.faults.noise;
      if (!addNumbers(v, set)) {
        error = "bad frame number list '" + v + "' for " + n;
        return CommandLineResult::Error;
      }
    } else if (n == "--noise-bytes") {
      const auto bytes = parseHexArgument(v);
      if (!bytes || bytes->empty()) {
        error = "--noise-bytes takes hex bytes";
        return CommandLineResult::Error;
      }
      options.faults.noiseBytes = *bytes;
    } else if (n == "--silent-from") {
      // --silent-from and --hangup both take frame numbers from 1 to 2^40.
      if (!number(1, 1L << 40, x)) return CommandLineResult::Error;
      options.faults.silentFrom = x;
    } else if (n == "--hangup") {
      if (!number(1, 1L << 40, x)) return CommandLineResult::Error;
      options.faults.hangupAt = x;
    } else {
      error = "unknown option " + n;
      return CommandLineResult::Error;
    }
  }

  // Geometry that follows other answers unless given outright.
  if (d.kind == DeviceKind::Bcr && !flashBaseGiven) d.flashBase = bcrFlashBase(d.romString);
  if ((d.kind == DeviceKind::Mzn || d.kind == DeviceKind::Krz5820) && !eraseBlockGiven) {
    d.eraseBlock = eraseBlockForFlashType(d.flashTypeAnswer);
  }
  // The MZN sector size follows the erase block, which may itself come from --erase-block.
  if (d.kind == DeviceKind::Mzn && !sectorSizeGiven) d.sectorSize = d.eraseBlock;
  return CommandLineResult::Run;
}

// The usage text is returned for the Help result.
std::string helpText() {
  return R"(Usage: devsim --kind KIND [options]

Plays one serial device on a pseudo-terminal. Prints the slave path ("/dev/pts/N") as the first
line of standard output, serves until SIGINT or SIGTERM, then writes the flash dump. The
transcript is written line by line as the device runs.

KIND: bcr, hht, jvk, mzn (devices of download), krz4820, krz5820 (terminals of krzload).

Files and line:
  --link PATH            make a symbolic link PATH to the slave (removed at exit)
  --transcript FILE      transcript: "H> <hex>" frame heard, "D> <hex>" answer sent,
                         "!! <reason> <hex>" rejected frame or bytes, "-- <text>" event
  --flash FILE           write the whole flash as a binary file at exit
  --flash-preload FILE   initial flash contents (from the flash base on; default all 0xFF)
  --flash-base ADDR      flash base address (0x... for hex)
  --flash-size BYTES     flash size
  --sector-size BYTES    area erased by an XLT erase sector frame (sector n at base + n * size)
  --erase-block BYTES    area erased by an MZN erase block frame (default from --flash-type)
  --rate BAUD            rate the device speaks after power-up and reset; bytes sent at any other
                         rate are not heard ("!! wrong-rate <baud> <hex>")
  --any-rate             hear bytes at every rate
  --pace                 send answers at the line's character time (10 bits per byte)
  --exit-on-hangup       end when the host closes the line after having opened it
  --frame-timeout MS     drop an incomplete frame after MS without bytes (default 1000)

Answers (defaults per kind below):
  --z1 LINE              a "Z1" reply line; repeat for each line (replaces the lines below)
  --rom-version TEXT     BCR/HHT "Z1" line 1; JVK/MZN "Z1" line 2
  --ext-version TEXT     BCR "Z1" line 2
  --tkl-version TEXT     BCR "Z1" line 3; HHT "Z1" line 2
  --tkl enabled|disabled BCR TKL state at start ("Z1" line 4; "//" enables, "/$" disables)
  --os-version TEXT      JVK/MZN "Z1" line 1 (the O/S version)
  --zy LINE              a "ZY" reply line; repeat for each line
  --rom-string TEXT      "*0" reply (ROM compatibility string); for a BCR it also sets the flash
                         base: 0x020000 when it begins with "BAD", else 0x800000
  --model A|B            reader model for the "U2"/"TK"/"Z3" test: "U2" resets the setting at
                         index 621 of the host's "Z3" reply area to '0'; "TK" sets it to '1' on
                         model A and leaves it on model B
  --no-38400             BCR: refuse the move to 38400 ("K8" is still acknowledged; "KZ" gets
                         the --kz-answer byte)
  --kz-answer HEX|none   BCR: answer to "KZ" when 38400 is refused (default 15)
  --flash-type HEX       MZN/KRZ 5820 answer to the flash type query, sent as given
                         (chip code, maker code, third byte; fewer bytes for a short answer)
  --krz-version TEXT     KRZ answer to "Z1" (5820: with an O/S)
  --krz-rom-version TEXT KRZ 5820 answer to "Z1" without an O/S
  --no-os                KRZ 5820 starts without an O/S

Faults. Two counts, both from 1 over the whole run:
  frame number            each complete frame the device accepts (each "H>" line; rejected
                          frames and bytes at a wrong rate do not count)
  acknowledgement number  each accepted frame whose answer is the single byte 06: XLT erase,
                          start, end, reset and date/time frames, XLT data blocks, MZN erase,
                          text, date/time and (JVK, KRZ 5820) reset frames, record frames, and the
                          BCR menu commands "WC", "K8" and "KZ" when they answer 06
  --no-ack N[,N...]      no answer at acknowledgement N (repeatable)
  --nak N[,N...]         15 instead of 06 at acknowledgement N
  --noise N[,N...]       noise bytes before the 06 at acknowledgement N
  --noise-bytes HEX      the noise (default FF00153F)
  --silent-from N        no answer at all from frame N on (the frames still take effect)
  --hangup N             close the line at frame N (it takes effect, no answer); the simulator
                         then idles until stopped (or ends with --exit-on-hangup)
Frames with a wrong check byte, malformed hex, unknown commands and frames the kind does not
take are logged with "!!" and not answered.

Defaults per kind:
  bcr      9600 baud (moves to 38400 after "K8"/"KZ", "WD", "**"; back after an XLT reset);
           Z1 "QVX 3.11 M0912" "EXT 1.04" "TKL 2.10" "Enabled"; ZY "7F3A" "n.a.";
           *0 "BAA0311M;BBA0300"; model A; flash 0x800000, 128 KB, 16 KB sectors
  hht      9600 baud; Z1 "CAA V0200 HHT" "TKL 2.10"; ZY "5C21" "n.a."; *0 "CAA0200 ";
           flash 0x200000, 128 KB, 16 KB sectors
  jvk      19200 baud; Z1 "JVKV0327" "JVK ROM 1.02"; flash 0x000000, 512 KB, 64 KB sectors
  mzn      19200 baud; Z1 "MZNV0327" "MZN ROM 2.01"; flash type 20 01 00 (16 KB blocks;
           device codes A4 and E2 mean 64 KB blocks, numbered from 8 on the wire);
           flash 0x300000, 512 KB
  krz4820  9600 baud; Z1 "CBQ V0310 KRZ4820"; flash 0x200000, 128 KB, 16 KB sectors
  krz5820  19200 baud; Z1 "CBQV0320 KRZ5820 O/S", without O/S "CAQV0102 KRZ5820 ROM";
           flash type A4 01 00 (64 KB blocks); flash 0x200000, 512 KB
)";
}

}  // namespace devsim
