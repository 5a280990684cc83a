// The data-file image the TKL interpreter reads from flash: a 104-byte directory
// (26 entries of start and end offset, big-endian, 0xFFFF for a missing ID) and
// the converted files behind it in ID order A to Z.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

inline constexpr int kDataFileIds = 26;
inline constexpr std::size_t kDataDirectorySize = 4 * kDataFileIds;  // 0x68
// Offsets are 16 bits wide: an image must stay below this size.
inline constexpr std::size_t kDataImageLimit = 0x10000;

// Appends one data file's converted bytes to out: LF dropped, CR becomes 0xFF,
// the first Ctrl-Z ends the file. Stops once out holds kDataImageLimit bytes,
// as no more could be used. Returns false on a read error.
bool ConvertDataFile(std::FILE *in, std::vector<uint8_t> &out);
// The same conversion over bytes in memory.
std::vector<uint8_t> ConvertDataBytes(std::span<const uint8_t> in);

// Converted contents by ID ('A' + k at index k); nullopt where no file is inserted.
using DataFileContents = std::array<std::optional<std::vector<uint8_t>>, kDataFileIds>;

// Directory plus data, ready to be written from offset 0. nullopt when the image
// would reach kDataImageLimit bytes, as its offsets would no longer fit.
std::optional<std::vector<uint8_t>> BuildDataImage(const DataFileContents &files);

// Base flash address of the data image for a device family; nullopt for the
// families that have no data area for it (JVK, MZN).
std::optional<uint32_t> DataImageBase(int mode);
