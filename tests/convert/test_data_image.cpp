/*
 * Checks, without any dialog, how data files become the image the device downloads.
 * ConvertDataBytes turns CR into FF, drops LF and stops at Ctrl-Z. ConvertDataFile does the same
 * from an open file and appends to what the vector already holds. BuildDataImage puts a 104-byte
 * directory of 26 four-byte entries, one per letter, before the files' bytes in letter order, and
 * yields nothing once an offset would pass 16 bits. DataImageBase gives the load address for a
 * download mode number.
 */
#include <gtest/gtest.h>

#include "convert/data_image.h"
#include "convert/owned_file.h"
#include "test_files.h"

namespace {

std::vector<uint8_t> Bytes(const std::string &s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Entry(const std::vector<uint8_t> &image, char id) {
  const auto k = static_cast<std::size_t>(4 * (id - 'A'));
  return {image.begin() + k, image.begin() + k + 4};
}

}  // namespace

TEST(DataImage, ByteConversion) {
  struct Case {
    const char *name;
    std::string in, out;
  };
  const Case cases[] = {
      {"dos line", "abc\r\n", "abc\xFF"},
      {"unix lines lose their ends", "ab\ncd\n", "abcd"},
      {"ctrl-z ends the file", "ab\x1A" "cd\r\n", "ab"},
      {"leading ctrl-z", "\x1A" "abc", ""},
      {"empty", "", ""},
      {"high bytes and NUL kept", std::string("\x80\xFE\x00\t", 4), std::string("\x80\xFE\x00\t", 4)},
      {"lone CR", "\r\r", "\xFF\xFF"},
  };
  // Each case goes through both paths. out starts with one 0x01 byte to show that the file
  // conversion appends instead of replacing.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConvertDataBytes(Bytes(c.in)), Bytes(c.out));
    ScratchDir dir;
    WriteBytes(dir / "f.dat", c.in);
    OwnedFile f = OpenFile((dir / "f.dat").c_str(), "rb");
    std::vector<uint8_t> out{0x01};
    ASSERT_TRUE(ConvertDataFile(f.get(), out));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), Bytes(c.out));
  }
}

// Files go in letter order whatever order they were set in: A at 104-105, C at 105-107, and the
// empty E starts and ends at 107 (0x6B). B and Z are unused.
TEST(DataImage, DirectoryOrderedByLetter) {
  DataFileContents files;
  files['C' - 'A'] = Bytes("cc");
  files['A' - 'A'] = Bytes("a");
  files['E' - 'A'] = Bytes("");
  const auto image = BuildDataImage(files);
  ASSERT_TRUE(image);
  EXPECT_EQ(Entry(*image, 'A'), (std::vector<uint8_t>{0x00, 0x68, 0x00, 0x69}));
  EXPECT_EQ(Entry(*image, 'B'), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Entry(*image, 'C'), (std::vector<uint8_t>{0x00, 0x69, 0x00, 0x6B}));
  EXPECT_EQ(Entry(*image, 'E'), (std::vector<uint8_t>{0x00, 0x6B, 0x00, 0x6B}));
  EXPECT_EQ(Entry(*image, 'Z'), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(std::string(image->begin() + 104, image->end()), "acc");
}

TEST(DataImage, AllEmptyFilesLeaveTheDirectoryOnly) {
  DataFileContents files;
  files[25] = ConvertDataBytes(Bytes("\x1A" "later"));
  const auto image = BuildDataImage(files);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), 104u);
  EXPECT_EQ(Entry(*image, 'Z'), (std::vector<uint8_t>{0x00, 0x68, 0x00, 0x68}));
}

// Offsets are 16 bits: an image of 65536 bytes or more cannot be described.
TEST(DataImage, SixteenBitLimit) {
  DataFileContents files;
  files[0] = std::vector<uint8_t>(30000, 'x');
  // 30000 + 35431 + 104 = 65535, the largest size allowed. B then reads start 30104 (0x7598) and
  // end 0xFFFF.
  files[1] = std::vector<uint8_t>(65535 - 104 - 30000, 'y');
  const auto largest = BuildDataImage(files);
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), 65535u);
  EXPECT_EQ(Entry(*largest, 'B'), (std::vector<uint8_t>{0x75, 0x98, 0xFF, 0xFF}));

  files[2] = Bytes("z");
  EXPECT_FALSE(BuildDataImage(files));
}

TEST(DataImage, BaseAddresses) {
  EXPECT_EQ(DataImageBase(0), 0x81C000u);
  EXPECT_EQ(DataImageBase(1), 0x140000u);
  EXPECT_FALSE(DataImageBase(2));
  EXPECT_FALSE(DataImageBase(3));
}
