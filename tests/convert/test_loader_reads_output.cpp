// What the converters write must be what the program's own download reads.
#include <gtest/gtest.h>

#include "convert/data_image.h"
#include "convert/owned_file.h"
#include "convert/s2_writer.h"
#include "loader/s2_image.h"
#include "shell/globals.h"
#include "test_files.h"

TEST(ConvertedFilesLoad, DataImageReadBackByTheDownload) {
  ScratchDir dir;
  DataFileContents files;
  // x CR LF 0x80 0xFE becomes x FF 0x80 0xFE. B is set first, but A still comes first in the
  // image.
  files['B' - 'A'] = ConvertDataBytes(std::vector<uint8_t>{'x', 0x0D, 0x0A, 0x80, 0xFE});
  files['A' - 'A'] = ConvertDataBytes(std::vector<uint8_t>(100, 'a'));
  const auto image = BuildDataImage(files);
  ASSERT_TRUE(image);
  WriteBytes(dir / "image.bin", std::string(image->begin(), image->end()));
  {
    OwnedFile in = OpenFile((dir / "image.bin").c_str(), "rb");
    OwnedFile out = OpenFile((dir / "data.s2").c_str(), "wb");
    ASSERT_TRUE(WriteS2Image(in.get(), out.get(), 0x81C000));
  }
  download_mode = BCR;
  OwnedFile s2 = OpenFile((dir / "data.s2").c_str(), "rb");
  MemoryImage loaded;
  uint32_t size = 0, lowest = 0, end = 0;
  // A 0 result is the success case. The lowest address must be the base, and the end must be the
  // base plus the image size, with the bytes unchanged.
  ASSERT_EQ(ConvS2_ToBin(s2.get(), loaded, size, lowest, end), 0);
  EXPECT_EQ(lowest, 0x81C000u);
  EXPECT_EQ(end, 0x81C000u + image->size());
  EXPECT_EQ(loaded.bytes, *image);
}
