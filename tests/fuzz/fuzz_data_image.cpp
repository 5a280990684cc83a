// Data-file conversion and the data image: any file contents under any IDs.
// The directory must point at each file's bytes in ID order, mark missing IDs
// with 0xFFFF, and no image may reach the 16-bit offset limit.
//
// Input: four bytes of ID presence (bit k: ID 'A' + k), then per present ID a
// repeat count and a length-prefixed file (repeated, so large images are met).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "convert/data_image.h"
#include "fuzz_input.h"

namespace {

uint16_t Offset(const std::vector<uint8_t> &image, size_t at) {
  return static_cast<uint16_t>(image[at] << 8 | image[at + 1]);
}

void CheckConversion(std::vector<uint8_t> &file, const std::vector<uint8_t> &converted) {
  for (uint8_t b : converted) FUZZ_CHECK(b != 0x0A && b != 0x0D && b != 0x1A);
  FUZZ_CHECK(converted.size() <= file.size());
  FuzzStream in = OpenBytes(file);
  FUZZ_CHECK(in != nullptr);
  std::vector<uint8_t> from_file;
  FUZZ_CHECK(ConvertDataFile(in.get(), from_file));
  // The file reader stops at the limit; up to it both agree.
  FUZZ_CHECK(from_file.size() <= kDataImageLimit);
  FUZZ_CHECK(from_file.size() == std::min(converted.size(), kDataImageLimit));
  FUZZ_CHECK(std::equal(from_file.begin(), from_file.end(), converted.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  InputReader input(data, size);
  const uint32_t present = static_cast<uint32_t>(input.word()) << 16 | input.word();
  DataFileContents files;
  size_t total = kDataDirectorySize;
  size_t raw_total = 0;
  for (int k = 0; k < kDataFileIds; ++k) {
    if (!(present >> k & 1)) continue;
    // Past twice the limit more bytes show nothing new, only cost time.
    const unsigned repeat = raw_total > 2 * kDataImageLimit ? 1 : 1 + input.byte() % 64;
    std::vector<uint8_t> piece = input.part(4096);
    std::vector<uint8_t> file;
    for (unsigned r = 0; r < repeat; ++r) file.insert(file.end(), piece.begin(), piece.end());
    raw_total += file.size();
    std::vector<uint8_t> converted = ConvertDataBytes(file);
    CheckConversion(file, converted);
    total += converted.size();
    files[k] = std::move(converted);
  }

  const auto image = BuildDataImage(files);
  if (total >= kDataImageLimit) {
    FUZZ_CHECK(!image);
    return 0;
  }
  FUZZ_CHECK(image.has_value());
  FUZZ_CHECK(image->size() == total);
  size_t next = kDataDirectorySize;
  for (int k = 0; k < kDataFileIds; ++k) {
    const uint16_t start = Offset(*image, 4 * k), end = Offset(*image, 4 * k + 2);
    if (!files[k]) {
      FUZZ_CHECK(start == 0xFFFF && end == 0xFFFF);
      continue;
    }
    FUZZ_CHECK(start == next);
    FUZZ_CHECK(end - start == static_cast<int>(files[k]->size()));
    FUZZ_CHECK(std::equal(files[k]->begin(), files[k]->end(), image->begin() + start));
    next = end;
  }
  FUZZ_CHECK(next == image->size());
  return 0;
}
