// devsim's frame parser over any byte stream, in both dialects. Each parse
// consumes at least one byte and never more than it has; a complete frame is
// exactly the bytes it used, and the hosts' own encoders, given what the parser
// decoded, produce those same bytes again.
//
// Input: a dialect byte, then the stream.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../../krzload/frames.h"
#include "../../tools/devsim/frames.h"
#include "fuzz_input.h"
#include "link/frames.h"

namespace {

using devsim::FrameKind;

Frame Generic(std::initializer_list<uint8_t> head, const devsim::Bytes &payload) {
  Frame f(head);
  for (uint8_t b : payload) {
    f.push_back(b);
    if (b == DLE) f.push_back(DLE);
  }
  f.push_back(DLE);
  f.push_back(ETX);
  return with_check_byte(f);
}

// What the hosts send for the decoded frame.
Frame Reencode(const devsim::Frame &fr, devsim::Dialect dialect) {
  const bool krz4820 = dialect == devsim::Dialect::Krz4820;
  switch (fr.kind) {
    case FrameKind::Menu:
      if (fr.menu.find('\0') == std::string::npos) return MenuCommandFrame(fr.menu.c_str());
      return {ESC, static_cast<uint8_t>(fr.menu[0]), static_cast<uint8_t>(fr.menu[1]), CR};
    case FrameKind::XltCommand:
    case FrameKind::XltErase:
      if (!fr.digits.empty()) {
        FUZZ_CHECK(fr.code == XLT_DATE_TIME && fr.digits.size() == 12);
        auto two = [&](int i) { return (fr.digits[2 * i] - '0') * 10 + (fr.digits[2 * i + 1] - '0'); };
        return XltDateTimeFrame({2000 + two(0), two(1), two(2), two(3), two(4), two(5)});
      }
      if (krz4820 && fr.code != XLT_HHT_PREPARE) return with_check_byte(xlt_command(fr.code));
      return XltFrame(fr.code);
    case FrameKind::XltDataBlock: {
      FUZZ_CHECK(fr.data.size() == XLT_BLOCK_DATA);
      Frame f = XltDataBlock(fr.address, fr.data.data());
      DataBlock block{fr.address, {}, false};
      std::copy(fr.data.begin(), fr.data.end(), block.bytes);
      FUZZ_CHECK(xlt_data_block(block) == f);
      return f;
    }
    case FrameKind::MznCommand:
      switch (fr.code) {
        case MZN_ERASE_BLOCK:
          FUZZ_CHECK(fr.data.size() == 1);
          FUZZ_CHECK(with_check_byte(mzn_block_erase(fr.data[0])) == MznEraseBlockFrame(fr.data[0]));
          return MznEraseBlockFrame(fr.data[0]);
        case MZN_TEXT:
          if (fr.data.size() <= MZN_TEXT_MAX)
            return MznTextFrame(std::string_view(reinterpret_cast<const char *>(fr.data.data()), fr.data.size()));
          return {};  // longer than any host sends: nothing to compare with
        case MZN_RESET:
          FUZZ_CHECK(with_check_byte(mzn_command(MZN_RESET)) == MznResetFrame());
          return MznResetFrame();
        case MZN_FLASH_TYPE:
          FUZZ_CHECK(with_check_byte(mzn_command(MZN_FLASH_TYPE)) == MznFlashTypeQueryFrame());
          return MznFlashTypeQueryFrame();
        case MZN_DATE_TIME: {
          FUZZ_CHECK(fr.data.size() == 6);
          const auto &d = fr.data;
          return MznDateTimeFrame({2000 + d[0], d[1], d[2], d[3], d[4], d[5]});
        }
        default:
          return Generic({DLE, STX, 'M', 'Z', 'N', fr.code}, fr.data);
      }
    case FrameKind::Record: {
      devsim::Bytes payload(3 + fr.data.size());
      for (int i = 0; i < 3; ++i) payload[i] = static_cast<uint8_t>(fr.address >> (16 - 8 * i));
      std::copy(fr.data.begin(), fr.data.end(), payload.begin() + 3);
      Frame f = RecordFrame(fr.address, fr.data.data(), fr.data.size());
      FUZZ_CHECK(with_check_byte(mzn_record(payload)) == f);
      return f;
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  InputReader input(data, size);
  const auto dialect = input.byte() & 1 ? devsim::Dialect::Krz4820 : devsim::Dialect::Download;
  const std::vector<uint8_t> stream = input.rest();
  std::span<const uint8_t> rest(stream);
  while (!rest.empty()) {
    const devsim::ParseResult r = devsim::parseFrame(rest, dialect);
    if (r.status == devsim::ParseStatus::NeedMore) {
      FUZZ_CHECK(r.used == 0);
      // A prefix that waits for more never shrinks to a complete frame by itself.
      break;
    }
    FUZZ_CHECK(r.used >= 1 && r.used <= rest.size());
    if (r.status == devsim::ParseStatus::Bad) {
      FUZZ_CHECK(!r.reason.empty());
    } else {
      FUZZ_CHECK(r.frame.raw.size() == r.used);
      FUZZ_CHECK(std::equal(r.frame.raw.begin(), r.frame.raw.end(), rest.begin()));
      const Frame again = Reencode(r.frame, dialect);
      if (!again.empty()) FUZZ_CHECK(again == r.frame.raw);
      // The frame alone parses to itself.
      const devsim::ParseResult alone = devsim::parseFrame(r.frame.raw, dialect);
      FUZZ_CHECK(alone.status == devsim::ParseStatus::Complete && alone.used == r.used);
    }
    rest = rest.subspan(r.used);
  }
  return 0;
}
