/*
 * Turns DOS text data files into the flash data image. The byte converter maps line ends and stops
 * at Ctrl-Z, the file and memory variants feed it, and BuildDataImage lays the converted files
 * behind a directory of big-endian offsets.
 */
#include "convert/data_image.h"

namespace {

constexpr uint8_t kCR = 0x0D, kLF = 0x0A, kCtrlZ = 0x1A;

// Returns false when the byte ends the file.
bool ConvertDataByte(uint8_t c, std::vector<uint8_t> &out) {
  if (c == kCtrlZ) return false;
  if (c == kCR)
    out.push_back(0xFF);
  else if (c != kLF)
    out.push_back(c);
  return true;
}

// Stored big-endian: 0x0068 is written as 0x00, then 0x68.
void PutOffset(std::vector<uint8_t> &image, std::size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value >> 8);
  image[at + 1] = static_cast<uint8_t>(value);
}

}  // namespace

bool ConvertDataFile(std::FILE *in, std::vector<uint8_t> &out) {
  int c;
  while (out.size() < kDataImageLimit && (c = std::fgetc(in)) != EOF)
    if (!ConvertDataByte(static_cast<uint8_t>(c), out)) return true;
  return !std::ferror(in);
}

std::vector<uint8_t> ConvertDataBytes(std::span<const uint8_t> in) {
  std::vector<uint8_t> out;
  for (uint8_t c : in)
    if (!ConvertDataByte(c, out)) break;
  return out;
}

std::optional<std::vector<uint8_t>> BuildDataImage(const DataFileContents &files) {
  std::size_t total = kDataDirectorySize;
  for (const auto &f : files)
    if (f) total += f->size();
  // Checked before building, so every offset below fits 16 bits. For example, 104 directory bytes
  // plus 65432 data bytes make 65536, which is refused.
  if (total >= kDataImageLimit) return std::nullopt;

  std::vector<uint8_t> image(kDataDirectorySize, 0xFF);
  image.reserve(total);
  for (int k = 0; k < kDataFileIds; ++k) {
    const auto &f = files[k];
    if (!f) continue;
    // Entry k holds the start at byte 4k and the end at 4k+2. For example, a file with ID A starts
    // at 0x0068. IDs with no file keep their 0xFF bytes.
    PutOffset(image, 4 * k, static_cast<uint16_t>(image.size()));
    image.insert(image.end(), f->begin(), f->end());
    PutOffset(image, 4 * k + 2, static_cast<uint16_t>(image.size()));
  }
  return image;
}

std::optional<uint32_t> DataImageBase(int mode) {
  switch (mode) {
    case 0: return 0x81C000;  // BCR: flash sector 7, cleared by "Erase TKL data files"
    case 1: return 0x140000;  // HHT
    default: return std::nullopt;
  }
}
