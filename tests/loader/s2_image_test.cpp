// Reading S2 files into memory images and scanning their addresses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "fake_boxes.h"
#include "loader/s2_image.h"
#include "s2_test_files.h"
#include "shell/globals.h"

namespace {

// Collects everything one ConvS2_ToBin call hands back, and whether the file was read to its end.
// result starts at -1 so a call that never assigned it matches neither 0 nor 1.
struct Conversion {
  int result = -1;
  MemoryImage image;
  uint32_t size = 0, lowest = 0, end = 0;
  bool at_eof = false;
};

// Sets the global download_mode for this call only and puts BCR back afterwards, so later tests
// start from the default mode. ResetShown runs first so the boxes and beeps checked afterwards
// come from this conversion alone.
Conversion Convert(const std::string &content, int mode = BCR) {
  download_mode = static_cast<int16_t>(mode);
  ResetShown();
  ScratchFile file(content);
  UniqueFile f(file.open());
  Conversion c;
  c.result = ConvS2_ToBin(f.get(), c.image, c.size, c.lowest, c.end);
  // One extra read tells whether the converter consumed the whole file. The parameterized test
  // only checks this when the content has no 0x1A mark, because reading stops at that mark.
  c.at_eof = std::fgetc(f.get()) == EOF;
  download_mode = BCR;
  return c;
}

// result is 0 for a built image and 1 for a refusal. beep means exactly one beep is expected.
// lowest and image are compared only when result is 0.
struct ConvCase {
  const char *name;
  std::string content;
  int mode;
  int result;
  const char *message;     // nullptr: none
  bool beep;
  uint32_t lowest;
  std::vector<uint8_t> image;
};

std::vector<ConvCase> ConvCases() {
  const std::string d33(66, '0');
  // A record with 33 data bytes is 78 characters: "S2" (2), count (2), address (6), 66 data digits
  // and a 2-digit checksum. With LF that is 79 characters and with CRLF it is 80; 32 bytes with
  // CRLF makes 78.
  std::vector<uint8_t> zeros33(33, 0), zeros32(32, 0);
  return {
      {"skips_other_record_types",
       "S00600004844521B\nS1130000FFFFFFFF\nS30500000000FA\nS5030001FB\n" + S2(0x1000, Bytes({1, 2})) +
           "\nS70500000000FA\nS804000000FB\nS9030000FC\n",
       BCR, 0, nullptr, false, 0x1000, Bytes({1, 2})},
      {"gap_filled_with_ff", S2(0x10, Bytes({1})) + "\n" + S2(0x13, Bytes({4})) + "\n", BCR, 0, nullptr,
       false, 0x10, Bytes({1, 0xFF, 0xFF, 4})},
      {"later_record_wins", S2(0x20, Bytes({1, 2, 3})) + "\n" + S2(0x21, Bytes({9})) + "\n", BCR, 0,
       nullptr, false, 0x20, Bytes({1, 9, 3})},
      {"blank_line_is_invalid", S2(0x20, Bytes({1})) + "\n\n" + S2(0x21, Bytes({2})) + "\n", BCR, 1,
       "Invalid S2 record", true, 0, {}},
      {"line_not_starting_with_s", "X2050000000000\n", BCR, 1, "Invalid S2 record", true, 0, {}},
      {"lower_case_hex_fails_checksum", "S2050000101ac9\n", BCR, 1, "Invalid S2 record", true, 0, {}},
      {"wrong_checksum", "S20500001001E8\n", BCR, 1, "Invalid S2 record", true, 0, {}},
      {"no_s2_record", "S00600004844521B\nS9030000FC\n", BCR, 1, "Conv_S2toBin:Out of memory error",
       false, 0, {}},
      {"end_mark_stops_reading", S2(0x40, Bytes({7})) + "\n\x1A" "garbage\nnot a record\n", BCR, 0,
       nullptr, false, 0x40, Bytes({7})},
      {"crlf_line_ends", S2(0x40, Bytes({7, 8})) + "\r\n" + S2(0x42, Bytes({9})) + "\r\n", BCR, 0,
       nullptr, false, 0x40, Bytes({7, 8, 9})},
      {"33_bytes_with_lf_fit_79_chars", S2(0x0, zeros33) + "\n", BCR, 0, nullptr, false, 0, zeros33},
      {"33_bytes_with_crlf_split", S2(0x0, zeros33) + "\r\n", BCR, 1, "Invalid S2 record", true, 0, {}},
      {"32_bytes_with_crlf_fit", S2(0x0, zeros32) + "\r\n", BCR, 0, nullptr, false, 0, zeros32},
      {"count_below_4", "S2030000FC\n", BCR, 1, "Invalid S2 record", true, 0, {}},
      {"count_promises_more_than_line", "S2080000000102FF\n", BCR, 1, "Invalid S2 record", true, 0, {}},
      {"non_hex_address", "S2050G00100FA\n", BCR, 1, "Invalid S2 record", true, 0, {}},
      {"data_past_24_bit_space", "S208FFFFFE01020304F1\n", BCR, 1, "Invalid S2 record", true, 0, {}},
      {"hht_window_only", S2(0x1FFFFF, Bytes({1})) + "\n" + S2(0x200000, Bytes({2, 3})) + "\n" +
                              S2(0x21FFFF, Bytes({4})) + "\n" + S2(0x220000, Bytes({5})) + "\n",
       HHT, 0, nullptr, false, 0x200000, [] {
         // Only the 0x200000..0x21FFFF window counts in HHT mode, so the records at 0x1FFFFF and
         // 0x220000 are dropped. The image runs from 0x200000 to the byte at 0x21FFFF, which is
         // 0x20000 bytes; everything between index 1 and 0x1FFFF is the 0xFF gap filler.
         std::vector<uint8_t> v(0x20000, 0xFF);
         v[0] = 2;
         v[1] = 3;
         v[0x1FFFF] = 4;
         return v;
       }()},
      {"hht_bad_checksum_outside_window_fails", "S2051FFFF001EA\n" + S2(0x200000, Bytes({2})) + "\n",
       HHT, 1, "Invalid S2 record", true, 0, {}},
      {"hht_no_record_in_window", S2(0x100000, Bytes({1})) + "\n", HHT, 1,
       "Conv_S2toBin:Out of memory error", false, 0, {}},
  };
}

class ConvS2ToBinCases : public ::testing::TestWithParam<ConvCase> {};

TEST_P(ConvS2ToBinCases, BuildsImageOrFails) {
  const ConvCase &c = GetParam();
  Conversion r = Convert(c.content, c.mode);
  // Every failure must show exactly one error box (options 1). A beep is expected only for record
  // errors, not for the out-of-memory message.
  EXPECT_EQ(r.result, c.result);
  if (c.message) {
    ASSERT_EQ(shown_boxes.size(), 1u);
    EXPECT_EQ(shown_boxes[0].text, c.message);
    EXPECT_EQ(shown_boxes[0].options, 1);  // error box
  } else {
    EXPECT_TRUE(shown_boxes.empty());
  }
  EXPECT_EQ(beeps, c.beep ? 1 : 0);
  if (c.result == 0) {
    EXPECT_EQ(r.lowest, c.lowest);
    EXPECT_EQ(r.size, c.image.size());
    // end is one past the last byte. For gap_filled_with_ff that is 0x10 + 4 = 0x14.
    EXPECT_EQ(r.end, c.lowest + c.image.size());
    // The converter also leaves its size in the global BinfileSize, which must agree with the
    // returned size.
    EXPECT_EQ(BinfileSize, r.size);
    EXPECT_EQ(r.image.bytes, c.image);
    if (c.content.find('\x1A') == std::string::npos) {
      EXPECT_TRUE(r.at_eof);
    }
  } else {
    // A failed conversion must leave no partial image behind.
    EXPECT_TRUE(r.image.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ConvS2ToBinCases, ::testing::ValuesIn(ConvCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ConvS2ToBin, OutOfMemorySetsSizeZero) {
  // A file with no S2 record at all ends in the out-of-memory path, and that path reports size 0
  // both in the result and in BinfileSize.
  Conversion r = Convert("S9030000FC\n");
  EXPECT_EQ(r.size, 0u);
  EXPECT_EQ(BinfileSize, 0u);
}

TEST(ConvS2ToBin, ImageBeyondTheAddressSpaceIsRefused) {
  // A record whose data runs past 0xFFFFFF would make the image larger than any
  // 24-bit device memory (and its bytes wrap to 000000 on the wire).
  Conversion r = Convert(S2(0, Bytes({1})) + "\n" + S2(0xFFFFF8, std::vector<uint8_t>(24, 0)) + "\n");
  // The first record at 0 is valid, but 0xFFFFF8 + 24 = 0x1000010, so the second record's last
  // byte lies past 0xFFFFFF and the whole file is refused.
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(shown_boxes.size(), 1u);
  EXPECT_EQ(shown_boxes[0].text, "Invalid S2 record");
}

TEST(Asc2Hex, DecodesUpperCaseOnly) {
  EXPECT_EQ(Asc2Hex("00"), 0x00);
  EXPECT_EQ(Asc2Hex("9F"), 0x9F);
  EXPECT_EQ(Asc2Hex("A5"), 0xA5);
  EXPECT_EQ(Asc2Hex("FF"), 0xFF);
  EXPECT_NE(Asc2Hex("ff"), 0xFF);  // lower case is not a hex digit to it
}

TEST(ImageAccess, ReadsWritesAndStaysInside) {
  MemoryImage image;
  image.bytes.assign(0x20000, 0xFF);  // larger than 64 KB
  // Index 0x1ABCD needs more than 16 bits, so this checks that the accessors address the whole
  // image.
  SetCharatIndex(image, 0x1ABCD, 0x42);
  EXPECT_EQ(GetCharatIndex(image, 0x1ABCD), 0x42);
  EXPECT_EQ(*GetPointeratIndex(image, 0x1ABCD), 0x42);
  SetCharatIndex(image, 0x20000, 0);  // past the end: ignored
  // A read past the end gives 0xFF, the same value as the gap filler, while the pointer accessor
  // gives nullptr instead.
  EXPECT_EQ(GetCharatIndex(image, 0x20000), 0xFF);
  EXPECT_EQ(GetPointeratIndex(image, 0x20000), nullptr);
}

struct ScanCase {
  const char *name;
  std::string content;
  int mode;
  int result;
  // The expected values of the globals min_address, max_address and nr_of_records; max is one past
  // the last byte.
  uint32_t min, max, records;
};

class GetMinMaxAddressCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(GetMinMaxAddressCases, Scans) {
  const ScanCase &c = GetParam();
  download_mode = static_cast<int16_t>(c.mode);
  ResetShown();
  ScratchFile file(c.content);
  UniqueFile f(file.open());
  // On success the scan must rewind the file, so a following conversion reads from the start.
  EXPECT_EQ(GetMinMaxAddress(f.get()), c.result);
  download_mode = BCR;
  if (c.result == 0) {
    EXPECT_EQ(min_address, c.min);
    EXPECT_EQ(max_address, c.max);
    EXPECT_EQ(nr_of_records, c.records);
    EXPECT_EQ(std::ftell(f.get()), 0);  // rewound
  } else {
    ASSERT_EQ(shown_boxes.size(), 1u);
    EXPECT_EQ(shown_boxes[0].text, "Invalid S2 record");
    EXPECT_EQ(beeps, 1);
  }
}

// jvk: the range is 0x010000 up to 0x030000 + 2, whatever the order of the records. mzn: only
// records inside the window set the range (0x300010 + 3 = 0x300013), but all 3 S2 records are
// counted. checksum_not_verified: a checksum of FF that the converter would reject passes the
// scan. end_mark: 0x1A stops the scan before "xx". Blank and short lines fail with one box and one
// beep.
INSTANTIATE_TEST_SUITE_P(
    Files, GetMinMaxAddressCases,
    ::testing::Values(
        ScanCase{"jvk_every_record",
                 "S00600004844521B\n" + S2(0x030000, Bytes({1, 2})) + "\n" + S2(0x010000, Bytes({3})) +
                     "\nS9030000FC\n",
                 JVK, 0, 0x010000, 0x030002, 2},
        ScanCase{"mzn_window_for_range_but_all_counted",
                 S2(0x2FFFFF, Bytes({1})) + "\n" + S2(0x300010, Bytes({1, 2, 3})) + "\n" +
                     S2(0x380000, Bytes({1})) + "\n",
                 MZN, 0, 0x300010, 0x300013, 3},
        ScanCase{"checksum_not_verified", "S20503000001FF\n", JVK, 0, 0x030000, 0x030001, 1},
        ScanCase{"end_mark", S2(0x10, Bytes({1})) + "\n\x1A\nxx\n", JVK, 0, 0x10, 0x11, 1},
        ScanCase{"blank_line", S2(0x10, Bytes({1})) + "\n\n", JVK, 1, 0, 0, 0},
        ScanCase{"short_record", "S2050300\n", JVK, 1, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// GetExtChecksum ignores trailing 0xFF bytes and keeps a 16-bit byte sum, so 1000 bytes of 0xFF
// give 0.
TEST(GetExtChecksum, DropsTrailingFfAndWraps) {
  MemoryImage all_ff;
  all_ff.bytes.assign(1000, 0xFF);
  EXPECT_EQ(GetExtChecksum(all_ff, all_ff.size()), 0);

  MemoryImage big;  // 200 KB: the 16-bit total wraps many times
  big.bytes.resize(200 * 1024);
  uint64_t total = 0;
  for (size_t i = 0; i < big.bytes.size(); ++i) {
    // The last generated byte is (204799 * 7 + 3) mod 256 = 0xFC, so only the two 0xFF bytes
    // appended below are trailing.
    big.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    total += big.bytes[i];
  }
  big.bytes.push_back(0xFF);
  big.bytes.push_back(0xFF);
  // A total above 0xFFFF proves that the comparison after it really exercises the 16-bit wrap.
  EXPECT_GT(total, 0xFFFFu);
  EXPECT_EQ(GetExtChecksum(big, big.size()), static_cast<uint16_t>(total));
}

#ifdef SREC_CAT
// The image must equal what an independent S-record tool makes of the file.
TEST(ConvS2ToBin, MatchesSrecCat) {
  // A fixed seed makes every run build the same four files. Odd rounds use CRLF line ends and even
  // rounds use LF.
  std::mt19937 rng(1234);
  for (int round = 0; round < 4; ++round) {
    std::string content = "S00600004844521B\n";
    uint32_t base = 0x800000 + 0x1000 * static_cast<uint32_t>(round);
    uint32_t address = base;
    for (int r = 0; r < 300; ++r) {
      // At most 32 bytes per record keeps even CRLF lines within the length that
      // 32_bytes_with_crlf_fit accepts.
      std::vector<uint8_t> data(1 + rng() % 32);
      for (auto &b : data) b = static_cast<uint8_t>(rng());
      content += S2(address, data) + (round % 2 ? "\r\n" : "\n");
      // Each record starts right after the previous one, except that about one in four leaves a
      // gap of 0 to 299 bytes for the 0xFF filler.
      address += static_cast<uint32_t>(data.size()) + (rng() % 4 == 0 ? rng() % 300 : 0);
    }
    content += "S804000000FB\n";
    // A separate scratch file is made here because its path has to be handed to the external tool.
    ScratchFile file(content);
    Conversion r = Convert(content);
    ASSERT_EQ(r.result, 0);
    char low[16], high[16];
    std::snprintf(low, sizeof low, "0x%X", r.lowest);
    std::snprintf(high, sizeof high, "0x%X", r.end);
    std::string out = file.dir + "/out.bin";
    // The tool fills lowest..end with 0xFF and shifts the range down to offset 0, which is the
    // same layout as the converter's image.
    std::string cmd = std::string(SREC_CAT) + " " + file.path + " -fill 0xFF " + low + " " + high +
                      " -offset -" + low + " -o " + out + " -binary 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(r.image.bytes, expected) << "round " << round;
  }
}
#endif

}  // namespace
