// The device's flash: a byte array at a base address, erased to 0xFF.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hex_text.h"

namespace devsim {

struct FlashModel {
  std::uint32_t base = 0;
  Bytes bytes;  // the whole flash, 0xFF where erased
};

FlashModel makeFlash(std::uint32_t base, std::uint32_t size);

// Sets [address, address + length) to 0xFF, clipped to the flash; returns the number of bytes
// inside the flash.
std::uint32_t eraseRange(FlashModel& flash, std::uint32_t address, std::uint32_t length);

// Stores data at its address, clipped to the flash; returns the number of bytes stored.
std::uint32_t writeBytes(FlashModel& flash, std::uint32_t address, std::span<const std::uint8_t> data);

// Preloads the flash from a binary file (from its first byte at `base`); false if unreadable.
bool preloadFlash(FlashModel& flash, const std::string& path, std::string& error);

bool saveFlash(const FlashModel& flash, const std::string& path, std::string& error);

}  // namespace devsim
