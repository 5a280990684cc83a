// The S2 reader of download: the image converter in every family's record
// window, the address scan, the MZN O/S marker test and the APPLICATION record.
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_quiet_boxes.h"
#include "loader/s2_image.h"
#include "loader/s2_markers.h"
#include "shell/globals.h"

namespace {

constexpr uint32_t kAddressSpace = 0x1000000;

bool InWindow(int mode, uint32_t address) {
  return mode != HHT || (address >= 0x200000 && address < 0x220000);
}

// Where the records of the window put their bytes, later records over earlier
// ones: read with the same line reader and field parser the converter uses.
std::map<uint32_t, uint8_t> PlacedBytes(std::FILE *file, int mode) {
  std::map<uint32_t, uint8_t> placed;
  char line[kS2LineChars + 1];
  std::rewind(file);
  while (ReadS2Line(file, line, kS2LineChars)) {
    if (line[0] == 0x1A) break;
    uint32_t count = 0, address = 0;
    if (line[0] != 'S' || line[1] != '2' || !ParseS2Record(line, count, address)) continue;
    if (!InWindow(mode, address)) continue;
    for (uint32_t i = 0; i + 4 < count; ++i) placed[address + i] = Asc2Hex(line + 10 + 2 * i);
  }
  std::rewind(file);
  return placed;
}

void CheckImage(std::FILE *file, int mode) {
  download_mode = static_cast<int16_t>(mode);
  std::rewind(file);
  MemoryImage image;
  uint32_t size = 0, lowest = 0, end = 0;
  int rc = ConvS2_ToBin(file, image, size, lowest, end);
  if (rc != 0) {
    FUZZ_CHECK(rc == 1);
    FUZZ_CHECK(image.empty());
    return;
  }
  FUZZ_CHECK(size == image.size());
  FUZZ_CHECK(size == BinfileSize);
  FUZZ_CHECK(end - lowest == size);
  // Every byte of the image has a 24-bit address.
  FUZZ_CHECK(end <= kAddressSpace);
  FUZZ_CHECK(InWindow(mode, lowest));

  // A converted file is a valid file for the address scan too.
  download_mode = JVK;  // the scan's window that takes every record
  std::rewind(file);
  FUZZ_CHECK(GetMinMaxAddress(file) == 0);
  if (mode != HHT) {
    FUZZ_CHECK(min_address == lowest);
    FUZZ_CHECK(max_address == end);
  }

  const auto placed = PlacedBytes(file, mode);
  // Records without data bytes count for the range but place nothing.
  if (!placed.empty()) {
    FUZZ_CHECK(placed.begin()->first >= lowest);
    FUZZ_CHECK(placed.rbegin()->first < end);
  }
  for (const auto &[address, value] : placed) FUZZ_CHECK(image.bytes[address - lowest] == value);
  // Bytes no record covers are the fill value.
  if (placed.size() < size) {
    uint32_t gaps = 0;
    for (uint32_t i = 0; i < size; ++i)
      if (!placed.count(lowest + i)) {
        FUZZ_CHECK(image.bytes[i] == 0xFF);
        if (++gaps > 4096) break;  // enough to see a wrong fill
      }
  }
}

void CheckScan(std::FILE *file, int mode) {
  download_mode = static_cast<int16_t>(mode);
  std::rewind(file);
  int rc = GetMinMaxAddress(file);
  FUZZ_CHECK(rc == 0 || rc == 1);
  if (rc != 0) return;
  FUZZ_CHECK(std::ftell(file) == 0);  // rewound for the sender
  if (min_address <= max_address) {
    FUZZ_CHECK(nr_of_records > 0);
    if (mode != JVK) FUZZ_CHECK(min_address >= 0x300000 && min_address < 0x380000);
  }
}

// The same file with the checksum of every complete upper-case record line made
// right, so mutated records get past the converter's checksum test.
std::vector<uint8_t> WithChecksumsRepaired(std::vector<uint8_t> bytes) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    if (end - start <= static_cast<size_t>(kS2LineChars)) {
      std::string line(bytes.begin() + start, bytes.begin() + end);
      uint32_t count = 0, address = 0;
      if (line.compare(0, 2, "S2") == 0 && ParseS2Record(line.c_str(), count, address)) {
        const size_t digits = 2 * count;  // after the count: address, data, checksum
        bool upper = true;
        for (size_t i = 2; i < 4 + digits && upper; ++i)
          upper = std::isdigit(static_cast<unsigned char>(line[i])) || (line[i] >= 'A' && line[i] <= 'F');
        if (upper) {
          unsigned sum = 0;
          for (size_t i = 2; i < 2 + digits; i += 2) sum += Asc2Hex(line.c_str() + i);
          static const char kHex[] = "0123456789ABCDEF";
          bytes[start + 2 + digits] = static_cast<uint8_t>(kHex[(~sum >> 4) & 0xF]);
          bytes[start + 3 + digits] = static_cast<uint8_t>(kHex[~sum & 0xF]);
        }
      }
    }
    start = end + 1;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  FuzzStream file = OpenBytes(bytes);
  if (!file) return 0;
  // The converter knows two record windows: HHT's flash, and everything for the
  // other families.
  for (int mode : {BCR, HHT}) CheckImage(file.get(), mode);
  std::vector<uint8_t> repaired = WithChecksumsRepaired(bytes);
  if (repaired != bytes) {
    FuzzStream fixed = OpenBytes(repaired);
    for (int mode : {BCR, HHT}) CheckImage(fixed.get(), mode);
  }
  for (int mode : {JVK, MZN}) CheckScan(file.get(), mode);

  std::rewind(file.get());
  int os = CheckForMznOS(file.get());
  FUZZ_CHECK(os == 0 || os == 1);
  FUZZ_CHECK(std::ftell(file.get()) == 0);

  std::string version, requirement;
  if (get_jvk_mzn_compat(file.get(), version, requirement) == 1) {
    FUZZ_CHECK(version.find(';') == std::string::npos);
    FUZZ_CHECK(version.find('\0') == std::string::npos);
    FUZZ_CHECK(requirement.find('\0') == std::string::npos);
    // The requirement against device lines of every shape, itself included.
    for (const std::string &line : {requirement, requirement + "\n", version, std::string("QVX")}) {
      int verdict = CompareOsVersion(line, requirement);
      FUZZ_CHECK(verdict >= 0 && verdict <= 2);
    }
    if (requirement.size() >= 3) {
      int same = CompareOsVersion(requirement, requirement);
      FUZZ_CHECK(same == 0);  // a device with exactly the required O/S accepts
    }
  }
  download_mode = BCR;
  return 0;
}
