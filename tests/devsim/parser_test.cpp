// Frame parsing: each row is bytes on the line and what the device must make of them.
#include <gtest/gtest.h>

#include "frames.h"
#include "host_frames.h"

using namespace devsim;
namespace hf = host_frames;

namespace {

// One row for the table test. For NeedMore rows, used and reason are left at 0 and "" and are not
// compared.
struct Case {
  const char* name;
  hf::Bytes bytes;
  Dialect dialect;
  ParseStatus status;
  std::size_t used;            // bytes taken (Complete and Bad)
  const char* reason;          // Bad only
};

// The bytes are i*37+16 wrapped to 8 bits, so the first byte is 0x10 and the values are spread
// over the whole byte range.
hf::Bytes sample128() {
  hf::Bytes d;
  for (int i = 0; i < 128; ++i) d.push_back(std::uint8_t(i * 37 + 16));
  return d;
}

// at() throws on an index past the end, so a mistyped position fails the test instead of writing
// outside the frame.
hf::Bytes withByte(hf::Bytes b, std::size_t at, std::uint8_t v) {
  b.at(at) = v;
  return b;
}

// Truncates to the first n bytes to make an unfinished frame.
hf::Bytes cut(hf::Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

std::vector<Case> cases() {
  // The record carries 0x10 in its address (0x301000) and twice in its data, so doubled DLEs
  // appear in both places. The data also ends with 0x03, an ETX byte that is not preceded by a
  // DLE.
  const hf::Bytes block = hf::dataBlock(0x800080, sample128());
  const hf::Bytes record = hf::record(0x301000, {0x10, 0x10, 0x41, 0x03});
  // For a Bad frame with a wrong byte, used is the index of that byte, i.e. the bytes before it:
  // blank digit at 9 gives 9, missing CR at 5 gives 5, and a single DLE at 5 gives 5. A wrong
  // check takes the whole frame: 7, 266, 15 or record.size(). The too-short MZN date/time is
  // expected to take 11 of its 12 bytes. Stray runs end where an ESC starts a frame, so "abc"
  // gives 3. In the 4820 dialect only the XLT start (0x08) waits for a check byte.
  return {
      {"menu Z1", hf::menu("Z1"), Dialect::Download, ParseStatus::Complete, 4, ""},
      {"menu waits for CR", cut(hf::menu("Z1"), 3), Dialect::Download, ParseStatus::NeedMore, 0, ""},
      {"XLT erase 0", hf::xlt(0), Dialect::Download, ParseStatus::Complete, 6, ""},
      {"XLT reset", hf::xlt(0x0A), Dialect::Download, ParseStatus::Complete, 6, ""},
      {"XLT erase 12 is not date/time", hf::xlt(0x0C), Dialect::Download, ParseStatus::Complete, 6, ""},
      {"XLT date/time", hf::xltDateTime("261216161616"), Dialect::Download, ParseStatus::Complete, 18, ""},
      {"XLT date/time blank digit", withByte(hf::xltDateTime("261216161616"), 9, ' '), Dialect::Download,
       ParseStatus::Bad, 9, "malformed"},
      {"XLT without CR", withByte(hf::xlt(0x08), 5, 'x'), Dialect::Download, ParseStatus::Bad, 5, "malformed"},
      {"4820 start with check", hf::withCheck(hf::xlt(0x08)), Dialect::Krz4820, ParseStatus::Complete, 7, ""},
      {"4820 start waits for check", hf::xlt(0x08), Dialect::Krz4820, ParseStatus::NeedMore, 0, ""},
      {"4820 wrong check", withByte(hf::withCheck(hf::xlt(0x03)), 6, 0x00), Dialect::Krz4820, ParseStatus::Bad, 7,
       "bad-check"},
      {"4820 prepare has no check", hf::xlt(0x0B), Dialect::Krz4820, ParseStatus::Complete, 6, ""},
      {"4820 date/time has no check", hf::xltDateTime("260101000000"), Dialect::Krz4820, ParseStatus::Complete, 18,
       ""},
      {"data block", block, Dialect::Download, ParseStatus::Complete, 266, ""},
      {"data block in 4820 has no extra check", block, Dialect::Krz4820, ParseStatus::Complete, 266, ""},
      {"data block waits", cut(block, 200), Dialect::Download, ParseStatus::NeedMore, 0, ""},
      {"data block wrong check", withByte(block, 264, block[264] == '0' ? '1' : '0'), Dialect::Download,
       ParseStatus::Bad, 266, "bad-check"},
      {"data block lower-case hex", withByte(block, 20, 'a'), Dialect::Download, ParseStatus::Bad, 20,
       "malformed-hex"},
      {"data block cut by a new frame", hf::concat({cut(block, 100), hf::menu("Z1")}), Dialect::Download,
       ParseStatus::Bad, 100, "malformed-hex"},
      {"data block without CR", withByte(block, 265, 'A'), Dialect::Download, ParseStatus::Bad, 265, "malformed"},
      {"MZN erase block 0x10 undoubled", hf::mznErase(0x10), Dialect::Download, ParseStatus::Complete, 10, ""},
      {"MZN reset", hf::mznReset(), Dialect::Download, ParseStatus::Complete, 9, ""},
      {"MZN text", hf::mznText("\f0 % ready"), Dialect::Download, ParseStatus::Complete, 20, ""},
      {"MZN text with 0x10 undoubled", hf::mznText("a\x10" "b"), Dialect::Download, ParseStatus::Complete, 13, ""},
      {"MZN date/time doubled", hf::mznDateTime(16, 12, 16, 16, 16, 16), Dialect::Download, ParseStatus::Complete,
       20, ""},
      {"MZN date/time wrong check", withByte(hf::mznDateTime(26, 1, 2, 3, 4, 5), 14, 0x55), Dialect::Download,
       ParseStatus::Bad, 15, "bad-check"},
      {"MZN date/time too short", hf::closeDle({0x10, 0x02, 'M', 'Z', 'N', 0x04, 1, 2, 3}), Dialect::Download,
       ParseStatus::Bad, 11, "malformed"},
      {"MZN flash type", hf::mznFlashType(), Dialect::Download, ParseStatus::Complete, 9, ""},
      {"record with DLE doubling", record, Dialect::Download, ParseStatus::Complete, record.size(), ""},
      {"record wrong check", withByte(record, record.size() - 1, 0x00), Dialect::Download, ParseStatus::Bad,
       record.size(), "bad-check"},
      {"record single DLE", hf::closeDle({0x10, 0x02, 0x30, 0x00, 0x00, 0x10, 0x41}), Dialect::Download,
       ParseStatus::Bad, 5, "malformed-dle"},
      {"record waits for check", cut(record, record.size() - 1), Dialect::Download, ParseStatus::NeedMore, 0, ""},
      {"DLE without STX", {0x10, 0x41, 0x42}, Dialect::Download, ParseStatus::Bad, 1, "stray"},
      {"stray bytes up to ESC", hf::concat({{'a', 'b', 'c'}, hf::menu("Z1")}), Dialect::Download, ParseStatus::Bad, 3,
       "stray"},
  };
}

}  // namespace

// ASSERT_EQ returns from the test body, so the first row with a wrong status stops all later rows
// from being checked.
TEST(FrameParser, TableOfCases) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const ParseResult r = parseFrame(c.bytes, c.dialect);
    // The enum values are cast to int so that a failure prints plain numbers.
    ASSERT_EQ(int(r.status), int(c.status));
    if (c.status != ParseStatus::NeedMore) {
      EXPECT_EQ(r.used, c.used);
    }
    if (c.status == ParseStatus::Bad) {
      EXPECT_EQ(r.reason, c.reason);
    }
    if (c.status == ParseStatus::Complete) {
      // The frame must keep its bytes exactly as received, doubled DLEs and check byte included,
      // for the first used bytes.
      EXPECT_EQ(r.frame.raw, hf::Bytes(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(c.used)));
    }
  }
}

TEST(FrameParser, DecodesFields) {
  const auto data = sample128();
  // The address comes from six hex digits and the 128 data bytes from 256 hex digits.
  auto r = parseFrame(hf::dataBlock(0x80C080, data), Dialect::Download);
  ASSERT_EQ(int(r.status), int(ParseStatus::Complete));
  EXPECT_EQ(int(r.frame.kind), int(FrameKind::XltDataBlock));
  EXPECT_EQ(r.frame.address, 0x80C080u);
  EXPECT_EQ(r.frame.data, data);

  // Every address byte of 0x101010 is a DLE and arrives doubled, as do both 0x10 data bytes. The
  // decoded fields must carry each one once.
  r = parseFrame(hf::record(0x101010, {0x10, 0x03, 0x10}), Dialect::Download);
  ASSERT_EQ(int(r.status), int(ParseStatus::Complete));
  EXPECT_EQ(int(r.frame.kind), int(FrameKind::Record));
  EXPECT_EQ(r.frame.address, 0x101010u);
  EXPECT_EQ(r.frame.data, (hf::Bytes{0x10, 0x03, 0x10}));

  // The six values come back undoubled; five of them were sent as 10 10.
  r = parseFrame(hf::mznDateTime(16, 12, 16, 16, 16, 16), Dialect::Download);
  ASSERT_EQ(int(r.status), int(ParseStatus::Complete));
  EXPECT_EQ(r.frame.code, 0x04);
  EXPECT_EQ(r.frame.data, (hf::Bytes{16, 12, 16, 16, 16, 16}));

  // The undoubled block byte 0x10 is taken as one data byte, not as the start of a DLE pair.
  r = parseFrame(hf::mznErase(0x10), Dialect::Download);
  ASSERT_EQ(int(r.status), int(ParseStatus::Complete));
  EXPECT_EQ(r.frame.data, (hf::Bytes{0x10}));

  r = parseFrame(hf::xltDateTime("261231235958"), Dialect::Download);
  ASSERT_EQ(int(r.status), int(ParseStatus::Complete));
  EXPECT_EQ(r.frame.digits, "261231235958");

  // Code 0x0C without twelve digits is an erase flagged by sectorTwelve, not a date/time.
  r = parseFrame(hf::xlt(0x0C), Dialect::Download);
  ASSERT_EQ(int(r.status), int(ParseStatus::Complete));
  EXPECT_EQ(int(r.frame.kind), int(FrameKind::XltErase));
  EXPECT_TRUE(r.frame.sectorTwelve);

  r = parseFrame(hf::menu("*0"), Dialect::Download);
  ASSERT_EQ(int(r.status), int(ParseStatus::Complete));
  EXPECT_EQ(r.frame.menu, "*0");
}

// Every prefix of a good frame asks for more; no prefix is rejected or taken for a frame.
TEST(FrameParser, PrefixesNeedMore) {
  // These frames cover every layout. The record of forty 0x10 bytes puts many prefix ends between
  // the two halves of a doubled DLE.
  const std::vector<std::pair<hf::Bytes, Dialect>> frames = {
      {hf::dataBlock(0x200000, sample128()), Dialect::Download},
      {hf::withCheck(hf::xlt(0x09)), Dialect::Krz4820},
      {hf::xltDateTime("260101120000"), Dialect::Download},
      {hf::mznText("Erasing"), Dialect::Download},
      {hf::mznDateTime(16, 16, 16, 16, 16, 16), Dialect::Download},
      {hf::record(0x200000, hf::Bytes(40, 0x10)), Dialect::Download},
  };
  for (const auto& [f, dialect] : frames) {
    // n stops one short of the full length, so every strict prefix is tried and the complete frame
    // never is.
    for (std::size_t n = 1; n < f.size(); ++n) {
      // The span views the first n bytes of f without copying them.
      const auto r = parseFrame(std::span(f.data(), n), dialect);
      ASSERT_EQ(int(r.status), int(ParseStatus::NeedMore)) << hf::hex(f) << " prefix " << n;
    }
  }
}
