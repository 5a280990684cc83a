// The S2 checksum: the 16-bit sum of an S2 file's image, trailing 0xFF bytes
// left out. The computation stands apart from the menu command's dialog.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>

// Converts the open S2 file with the current download_mode (ConvS2_ToBin,
// which shows its own messages) and sums the image. Empty when the file is
// not a valid S2 file.
std::optional<uint16_t> S2FileChecksum(std::FILE *file);
