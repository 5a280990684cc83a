// krzload's look at a file before it talks to the terminal: the identification
// scan and the line check, over any file.
#include <cstdint>
#include <string>
#include <vector>

#include "file_scan.h"
#include "fuzz_input.h"
#include "s2_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  FuzzStream file = OpenBytes(bytes);
  if (!file) return 0;

  const FileIdentity id = identification_scan(file.get());
  FUZZ_CHECK(id.file_ident.size() <= 8);
  FUZZ_CHECK(id.file_ident.find('\0') == std::string::npos);
  if (id.high_addr != 0) {
    // Only records of the 2xxxxx window count for the range.
    FUZZ_CHECK(id.low_addr >= 0x200000 && id.low_addr <= 0x280000);
    FUZZ_CHECK(id.high_addr >= id.low_addr);
  } else {
    FUZZ_CHECK(id.low_addr == 0xFFFFFFFF);
  }

  // The line check against the lines themselves.
  std::rewind(file.get());
  const long bad = first_bad_s2_line(file.get());
  // Both in one reading give the same.
  std::rewind(file.get());
  long bad_in_scan = -1;
  const FileIdentity together = identification_scan(file.get(), bad_in_scan);
  FUZZ_CHECK(bad_in_scan == bad);
  FUZZ_CHECK(together.file_ident == id.file_ident && together.low_addr == id.low_addr &&
             together.high_addr == id.high_addr);
  std::rewind(file.get());
  std::string line;
  long number = 0, expected = 0;
  while (read_s2_line(file.get(), line)) {
    ++number;
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(line.empty() || line.back() != '\r');
    for (char c : line) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
    if (expected || !is_s2_line(line)) continue;
    auto record = parse_s2_record(line);
    if (!record) {
      expected = number;
      continue;
    }
    FUZZ_CHECK(record->count >= 4);
    FUZZ_CHECK(record->bytes.size() == static_cast<size_t>(record->count - 1));
    FUZZ_CHECK(record->address == (uint32_t{record->bytes[0]} << 16 | uint32_t{record->bytes[1]} << 8 |
                                   record->bytes[2]));
    FUZZ_CHECK(hex_text(record->bytes) == line.substr(4, 2 * record->bytes.size()));
  }
  FUZZ_CHECK(bad == expected);
  return 0;
}
