// krzload's acceptance rules: any file identifier against any terminal answer.
//
// Input: a flag byte (bit 7: use one of the O/S identifiers instead), the
// identifier (length-prefixed, at most 16 bytes), then the answer.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "compatibility.h"
#include "file_scan.h"
#include "fuzz_input.h"

namespace {

// The C library's reading of the same number, as the terminals' own firmware
// compares it: from the 5th character, decimal, kept to 16 bits.
std::optional<int16_t> LibraryNumber(const std::string &text) {
  if (text.size() <= 4) return int16_t{0};
  const char *start = text.c_str() + 4;
  size_t digits = 0;
  const char *p = start;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '+' || *p == '-') ++p;
  while (p[digits] >= '0' && p[digits] <= '9') ++digits;
  if (digits > 15) return std::nullopt;  // beyond a long; the wrap is what counts there
  long value = std::strtol(start, nullptr, 10);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value)));
}

bool SameFamily(const std::string &a, const std::string &b) { return a.substr(0, 3) == b.substr(0, 3); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  InputReader input(data, size);
  const uint8_t flags = input.byte();
  std::string ident = AsText(input.part(16));
  const std::string answer = AsText(input.rest());
  if (flags & 0x80) ident = flags & 1 ? os_file_ident : any_os_file_ident;

  const std::string rom = rom_version_4820(answer);
  FUZZ_CHECK(rom.size() <= 8);
  FUZZ_CHECK(rom.find('\0') == std::string::npos);
  FUZZ_CHECK(rom.size() <= answer.size());
  const std::string os = os_version_5820(answer);
  FUZZ_CHECK(os.size() <= 8);
  FUZZ_CHECK(answer.compare(0, os.size(), os) == 0);
  FUZZ_CHECK(os.find('\0') == std::string::npos);
  // An answer without blanks reads the same for both terminals.
  if (answer.find(' ') == std::string::npos) FUZZ_CHECK(rom == os);

  for (const std::string &text : {ident, answer, rom, os}) {
    const auto expected = LibraryNumber(text);
    if (expected) FUZZ_CHECK(version_number(text) == *expected);
  }

  const Verdict v4820 = check_4820(ident, rom);
  FUZZ_CHECK(v4820 == Verdict::accepted || v4820 == Verdict::not_compatible_with_rom);
  FUZZ_CHECK((v4820 == Verdict::accepted) == (ident.empty() || SameFamily(ident, rom)));

  const Verdict v5820 = check_5820(ident, os);
  if (os.size() >= 2 && os[1] == 'A') {
    // A terminal without O/S takes only an O/S file.
    FUZZ_CHECK(v5820 == (ident == os_file_ident ? Verdict::accepted : Verdict::os_not_loaded));
  } else {
    FUZZ_CHECK(v5820 != Verdict::os_not_loaded);
    if (!SameFamily(ident, os)) FUZZ_CHECK(v5820 == Verdict::not_compatible_with_os);
    if (v5820 == Verdict::accepted || v5820 == Verdict::accepted_clear_os)
      FUZZ_CHECK(version_number(os) >= version_number(ident));
    if (v5820 == Verdict::accepted_clear_os) FUZZ_CHECK(ident == os_file_ident);
  }
  return 0;
}
