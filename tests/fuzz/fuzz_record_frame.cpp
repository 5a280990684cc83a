// The record sender of the JVK and MZN download: each S2 line of the file, read
// as the sender reads it, becomes one record frame. Every frame the sender would
// put on the line must be a complete, well-formed record for the device, carrying
// the line's address and data bytes.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../../tools/devsim/frames.h"  // the device's view of the bytes
#include "fuzz_input.h"
#include "link/frames.h"
#include "loader/s2_image.h"

namespace {

bool UpperHex(const char *text, size_t digits) {
  for (size_t i = 0; i < digits; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i])) && !(text[i] >= 'A' && text[i] <= 'F')) return false;
  return true;
}

// The frame of one S2 line, built the way the sender builds it: the parser
// vouches for the count and the digits, the characters become bytes pairwise.
bool LineFrame(const char *line, uint32_t &address, std::vector<uint8_t> &data, Frame &frame) {
  uint32_t count = 0;
  if (!ParseS2Record(line, count, address)) return false;
  FUZZ_CHECK(count >= 4 && count <= 0xFF);
  data.resize(count - 4);
  for (uint32_t i = 0; i < count - 4; ++i) data[i] = Asc2Hex(line + 10 + 2 * i);
  const uint32_t wire = static_cast<uint32_t>(Asc2Hex(line + 4)) << 16 |
                        static_cast<uint32_t>(Asc2Hex(line + 6)) << 8 | Asc2Hex(line + 8);
  if (UpperHex(line + 4, 6)) FUZZ_CHECK(wire == address);
  frame = RecordFrame(wire, data.data(), data.size());
  address = wire;
  return true;
}

void CheckFrame(const Frame &frame, uint32_t address, const std::vector<uint8_t> &data) {
  // Records at 4D5A4E.. are indistinguishable from the "MZN" commands; no
  // device loads there.
  if (address >> 8 == 0x4D5A && (address & 0xFF) == 0x4E) return;
  devsim::ParseResult r = devsim::parseFrame(frame, devsim::Dialect::Download);
  FUZZ_CHECK(r.status == devsim::ParseStatus::Complete);
  FUZZ_CHECK(r.used == frame.size());
  FUZZ_CHECK(r.frame.kind == devsim::FrameKind::Record);
  FUZZ_CHECK(r.frame.address == address);
  FUZZ_CHECK(r.frame.data == data);
  // The check byte covers every byte before it.
  FUZZ_CHECK(GetBcc(frame.data(), frame.size() - 1) == frame.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  std::vector<uint8_t> copy(bytes, bytes + size);
  FuzzStream file = OpenBytes(copy);
  if (!file) return 0;
  char line[kS2LongLineChars + 1];
  while (ReadS2Line(file.get(), line, kS2LongLineChars)) {
    const unsigned char first = static_cast<unsigned char>(line[0]);
    if (first == 0xFF || first == 0x1A || first != 'S') break;
    if (line[1] != '2') continue;
    uint32_t address = 0;
    std::vector<uint8_t> data;
    Frame frame;
    if (!LineFrame(line, address, data, frame)) break;  // the sender stops: invalid record
    // The digits the parser counted were read from inside the line.
    FUZZ_CHECK(10 + 2 * data.size() + 2 <= std::strlen(line));
    CheckFrame(frame, address, data);
  }
  return 0;
}
