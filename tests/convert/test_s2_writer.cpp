/*
 * Checks the S2 writer at three levels: FormatS2Record for single lines, WriteS2Image for a whole
 * binary image split into records after a header line, and an outside S-record reader that must
 * return the original bytes. WriteImageToS2 goes through real files in a scratch directory. Lines
 * splits the result at LF and fails if anything follows the last LF.
 */
#include <gtest/gtest.h>

#include <random>

#include "convert/data_image.h"
#include "convert/s2_writer.h"
#include "convert/owned_file.h"
#include "test_files.h"

namespace {

std::string WriteImageToS2(const ScratchDir &dir, const std::vector<uint8_t> &image,
                           uint32_t base) {
  const std::string bin = dir / "image.bin", s2 = dir / "image.s2";
  WriteBytes(bin, std::string(image.begin(), image.end()));
  OwnedFile in = OpenFile(bin.c_str(), "rb");
  OwnedFile out = OpenFile(s2.c_str(), "wb");
  // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a helper that returns a
  // value; a failure is reported and the text is still returned.
  EXPECT_TRUE(WriteS2Image(in.get(), out.get(), base));
  EXPECT_TRUE(CloseFile(out));
  return ReadBytes(s2);
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0, lf;
  while ((lf = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  EXPECT_EQ(start, text.size()) << "text after the last LF";
  return lines;
}

}  // namespace

TEST(S2Writer, RecordFields) {
  const uint8_t abc[] = {0x61, 0x62, 0x63};
  // Worked checksum: count 07 covers 3 address bytes, 3 data bytes and the checksum.
  // 07+81+C0+00+61+62+63 = 0x26E, and the low byte 6E inverted gives 91.
  EXPECT_EQ(FormatS2Record(0x81C000, abc), "S20781C00061626391\n");
  const uint8_t one[] = {0x00};
  EXPECT_EQ(FormatS2Record(0x000000, one), "S20500000000FA\n");
  const uint8_t high[] = {0x80, 0xFF, 0xAB};
  EXPECT_EQ(FormatS2Record(0x0A0B0C, high), "S2070A0B0C80FFABAD\n");
}

// Only ID A holding "abc" CR LF, on a BCR: header and six records.
TEST(S2Writer, DataFileWorkedExample) {
  DataFileContents files;
  files[0] = ConvertDataBytes(std::vector<uint8_t>{'a', 'b', 'c', 0x0D, 0x0A});
  const auto image = BuildDataImage(files);
  ASSERT_TRUE(image);
  // 108 bytes make exactly six full records of 18 data bytes, which is why every record line has
  // count 0x16 (3 address + 18 data + 1 checksum).
  ASSERT_EQ(image->size(), 108u);

  ScratchDir dir;
  const std::string text = WriteImageToS2(dir, *image, *DataImageBase(0));
  const std::string ff14 = Repeat("FF", 14), ff18 = Repeat("FF", 18);
  const std::vector<std::string> expected = {
      "S00600004844521B",
      "S21681C0000068006C" + ff14 + "E2",
      "S21681C012" + ff18 + "A8",
      "S21681C024" + ff18 + "96",
      "S21681C036" + ff18 + "84",
      "S21681C048" + ff18 + "72",
      "S21681C05A" + ff14 + "616263FF37",
  };
  EXPECT_EQ(Lines(text), expected);
  // Line ends are LF alone, with no CR.
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(S2Writer, RecordSplitting) {
  ScratchDir dir;
  struct Case {
    std::size_t size;
    std::size_t records;
    std::size_t last_bytes;
  };
  // 18 data bytes per record: 36 gives two full records, and 37 gives a third holding 1 byte at
  // 0x210000 + 36 = 0x210024. 104 gives five full records plus 14 bytes. An empty image still
  // writes the header line.
  for (const Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{18, 1, 18}, Case{36, 2, 18},
                       Case{37, 3, 1}, Case{104, 6, 14}}) {
    SCOPED_TRACE(c.size);
    const auto lines = Lines(WriteImageToS2(dir, std::vector<uint8_t>(c.size, 0x55), 0x210000));
    ASSERT_EQ(lines.size(), c.records + 1);
    EXPECT_EQ(lines[0], kS2Header);
    if (c.records == 0) continue;
    const std::string &last = lines.back();
    // The length is S2, two count digits, six address digits, two hex digits per data byte and two
    // checksum digits.
    EXPECT_EQ(last.size(), 4 + 6 + 2 * c.last_bytes + 2);
    char addr[7];
    std::snprintf(addr, sizeof addr, "%06X", static_cast<unsigned>(0x210000 + 18 * (c.records - 1)));
    EXPECT_EQ(last.substr(4, 6), addr);
  }
}

// An independent reader must get back exactly the bytes that went in.
TEST(S2Writer, SrecCatReadsBackTheSameBytes) {
#ifndef SREC_CAT
  GTEST_SKIP() << "srec_cat not installed";
#else
  ScratchDir dir;
  // A fixed seed keeps the image the same on every run; the first and last bytes are forced to
  // 0x80 and 0xFF so high bytes are covered at both ends.
  std::mt19937 rng(7);
  std::vector<uint8_t> image(1000);
  for (auto &b : image) b = static_cast<uint8_t>(rng());
  image[0] = 0x80;
  image[999] = 0xFF;
  const std::string s2 = WriteImageToS2(dir, image, 0x814000);
  WriteBytes(dir / "in.s2", s2);
  const std::string cmd = std::string(SREC_CAT) + " " + (dir / "in.s2") +
                          " -motorola -offset -0x814000 -o " + (dir / "out.bin") +
                          " -binary 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadBytes(dir / "out.bin"), std::string(image.begin(), image.end()));
#endif
}
