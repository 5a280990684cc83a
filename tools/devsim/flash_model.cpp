/*
 * Keeps the simulated flash as a byte vector at a base address and clips every erase and write to
 * it. eraseRange and writeBytes intersect the requested range with the flash through one helper
 * and return how many bytes fell inside; callers compare that count with the requested length to
 * report out-of-range access. preloadFlash and saveFlash move the whole array from and to a binary
 * file.
 */
#include "flash_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace devsim {
namespace {

// The part of [address, address + length) inside the flash, as offsets.
bool clip(const FlashModel& flash, std::uint32_t address, std::uint64_t length, std::uint64_t& from,
          std::uint64_t& to) {
  // Widened to 64 bits so address plus length cannot wrap: 0xFFFFFF00 plus 0x200 ends at
  // 0x100000100, not at 0x100.
  const std::uint64_t begin = address;
  const std::uint64_t end = begin + length;
  const std::uint64_t flashBegin = flash.base;
  const std::uint64_t flashEnd = flashBegin + flash.bytes.size();
  from = std::max(begin, flashBegin);
  to = std::min(end, flashEnd);
  // An empty overlap, a zero length included, gives false, and the caller then leaves the bytes
  // untouched.
  return from < to;
}

}  // namespace

FlashModel makeFlash(std::uint32_t base, std::uint32_t size) {
  FlashModel flash;
  flash.base = base;
  flash.bytes.assign(size, 0xFF);
  return flash;
}

std::uint32_t eraseRange(FlashModel& flash, std::uint32_t address, std::uint32_t length) {
  std::uint64_t from = 0, to = 0;
  if (!clip(flash, address, length, from, to)) return 0;
  std::fill(flash.bytes.begin() + static_cast<std::ptrdiff_t>(from - flash.base),
            flash.bytes.begin() + static_cast<std::ptrdiff_t>(to - flash.base), std::uint8_t{0xFF});
  return static_cast<std::uint32_t>(to - from);
}

std::uint32_t writeBytes(FlashModel& flash, std::uint32_t address, std::span<const std::uint8_t> data) {
  std::uint64_t from = 0, to = 0;
  if (!clip(flash, address, data.size(), from, to)) return 0;
  // from - address skips the data bytes below the base; e.g. base 0x1000 and 32 bytes written at
  // 0x0FF0 store data[16..32) at offset 0.
  std::copy(data.begin() + static_cast<std::ptrdiff_t>(from - address),
            data.begin() + static_cast<std::ptrdiff_t>(to - address),
            flash.bytes.begin() + static_cast<std::ptrdiff_t>(from - flash.base));
  return static_cast<std::uint32_t>(to - from);
}

bool preloadFlash(FlashModel& flash, const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file longer than the flash is cut to the flash size; a shorter one leaves the remaining
  // bytes as they were.
  const std::size_t n = std::min(content.size(), flash.bytes.size());
  std::copy(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(n), flash.bytes.begin());
  return true;
}

bool saveFlash(const FlashModel& flash, const std::string& path, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(flash.bytes.data()), static_cast<std::streamsize>(flash.bytes.size()));
  out.close();
  // Checked after close, so a failure while flushing is caught along with one while opening or
  // writing.
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace devsim
