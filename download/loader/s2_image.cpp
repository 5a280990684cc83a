// Reading S2 files: the line loop, the two-pass conversion into a memory image
// and the address scan of files that are sent record by record.
#include "loader/s2_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dos/memory.h"
#include "shell/face.h"
#include "shell/globals.h"

uint32_t min_address = 0;
uint32_t max_address = 0;
uint32_t nr_of_records = 0;
uint32_t BinfileSize = 0;

namespace {

constexpr uint32_t kNoLowest = 0xFFFFFF;
constexpr uint64_t kReserve = 8192;           // far memory that must stay free
constexpr uint64_t kAddressSpace = 0x1000000;  // 24-bit addresses: no image is larger

constexpr uint16_t kErrorBox = 1;

enum class LineKind { EndOfFile, Invalid, Skipped, S2Record };

LineKind Classify(const char *line) {
  if (line[0] == 0x1A) return LineKind::EndOfFile;  // DOS end-of-file mark
  if (line[0] != 'S') return LineKind::Invalid;
  if (line[1] != '2') return LineKind::Skipped;
  return LineKind::S2Record;
}

// Value of a hex digit in either case (as scanf's %X reads it), or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHex(const char *text, int digits, uint32_t &value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexDigit(text[i]);
    if (d < 0) return false;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

// Count and address of an S2 line, as far as the line really holds them.
struct S2Fields {
  uint32_t count = 0;    // bytes after the count: address, data, checksum
  uint32_t address = 0;
  uint32_t data_bytes() const { return count - 4; }
};

// A record needs room for its address and checksum (count of at least 4),
// must hold every digit its count promises before the line end, and must end
// inside the 24-bit address space (its bytes would otherwise wrap to 000000).
bool ParseS2Fields(const char *line, S2Fields &f) {
  if (!ParseHex(line + 2, 2, f.count) || f.count < 4) return false;
  if (!ParseHex(line + 4, 6, f.address)) return false;
  if (uint64_t{f.address} + f.data_bytes() > kAddressSpace) return false;
  size_t digits_needed = 4 + 2 * static_cast<size_t>(f.count);
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
  return length >= digits_needed;
}

void InvalidRecord() {
  ErrorSignal();
  Tell("Invalid S2 record", kErrorBox);
}

// The line loop of the readers: calls on_record(line, fields) for each S2
// record up to the end of the file or its 0x1A mark, skipping other record
// types. A line that is no record, or on_record returning false, is an invalid
// record: false after the message.
template <typename OnRecord>
bool ForEachS2Record(std::FILE *file, OnRecord &&on_record) {
  char line[kS2LineChars + 1];
  while (ReadS2Line(file, line, kS2LineChars)) {
    LineKind kind = Classify(line);
    if (kind == LineKind::EndOfFile) break;
    if (kind == LineKind::Skipped) continue;
    S2Fields f;
    if (kind == LineKind::Invalid || !ParseS2Fields(line, f) || !on_record(line, f)) {
      InvalidRecord();
      return false;
    }
  }
  return true;
}

// HHT images take only the records of the device's flash window.
bool InConverterWindow(uint32_t address) {
  if (download_mode == HHT) return address >= 0x200000 && address < 0x220000;
  return true;
}

}  // namespace

bool ParseS2Record(const char *line, uint32_t &count, uint32_t &address) {
  S2Fields f;
  if (!ParseS2Fields(line, f)) return false;
  count = f.count;
  address = f.address;
  return true;
}

uint8_t GetCharatIndex(const MemoryImage &image, uint32_t index) {
  return index < image.size() ? image.bytes[index] : 0xFF;
}

void SetCharatIndex(MemoryImage &image, uint32_t index, uint8_t value) {
  if (index < image.size()) image.bytes[index] = value;
}

uint8_t *GetPointeratIndex(MemoryImage &image, uint32_t index) {
  return index < image.size() ? image.bytes.data() + index : nullptr;
}

const uint8_t *GetPointeratIndex(const MemoryImage &image, uint32_t index) {
  return index < image.size() ? image.bytes.data() + index : nullptr;
}

uint8_t Asc2Hex(const char *two) {
  auto nibble = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return static_cast<uint8_t>(u < 'A' ? u - 0x30 : u - 0x37);
  };
  return static_cast<uint8_t>((nibble(two[0]) << 4) + nibble(two[1]));
}

bool ReadS2Line(std::FILE *file, char *line, int max_chars) {
  return std::fgets(line, max_chars + 1, file) != nullptr;
}

uint64_t FarMemoryAvailable() {
  return std::min<uint64_t>(dos::free_memory(), kAddressSpace + kReserve + 1);
}

int ConvS2_ToBin(std::FILE *file, MemoryImage &image, uint32_t &size, uint32_t &lowest,
                 uint32_t &end) {
  image.release();

  // First pass: the address range of the records inside the window.
  lowest = kNoLowest;
  end = 0;
  bool valid = ForEachS2Record(file, [&](const char *, const S2Fields &f) {
    if (InConverterWindow(f.address)) {
      end = std::max(end, f.address + f.data_bytes());
      lowest = std::min(lowest, f.address);
    }
    return true;
  });
  if (!valid) return 1;
  std::rewind(file);

  size = end - lowest;  // wraps to a huge value when the file has no record
  BinfileSize = size;
  uint64_t available = FarMemoryAvailable();
  if (available <= kReserve || size >= available - kReserve) {
    size = 0;
    BinfileSize = 0;
    Tell("Conv_S2toBin:Out of memory error", kErrorBox);
    return 1;
  }
  try {
    image.bytes.assign(size, 0xFF);
  } catch (const std::bad_alloc &) {
    size = 0;
    BinfileSize = 0;
    image.release();
    Tell("Conv_S2toBin:Can't alloc memory error", kErrorBox);
    return 1;
  }

  // Second pass: verify every S2 record, store those inside the window; later
  // records overwrite earlier ones.
  valid = ForEachS2Record(file, [&](const char *line, const S2Fields &f) {
    const uint32_t n = f.data_bytes();
    const char *data = line + 10;
    unsigned sum = Asc2Hex(line + 2);
    for (int i = 0; i < 3; ++i) sum += Asc2Hex(line + 4 + 2 * i);
    for (uint32_t i = 0; i < n; ++i) sum += Asc2Hex(data + 2 * i);
    uint32_t checksum = 0;
    if (!ParseHex(data + 2 * n, 2, checksum) || ((sum + checksum) & 0xFF) != 0xFF) return false;
    if (!InConverterWindow(f.address)) return true;
    // The range test guards against a file that changed between the passes.
    if (f.address < lowest || f.address + n > end) return false;
    uint8_t *out = image.bytes.data() + (f.address - lowest);
    for (uint32_t i = 0; i < n; ++i) out[i] = Asc2Hex(data + 2 * i);
    return true;
  });
  if (!valid) {
    image.release();
    return 1;
  }
  return 0;
}

int GetMinMaxAddress(std::FILE *file) {
  min_address = kNoLowest;
  max_address = 0;
  nr_of_records = 0;
  bool valid = ForEachS2Record(file, [](const char *, const S2Fields &f) {
    ++nr_of_records;
    if (download_mode == JVK || (f.address >= 0x300000 && f.address < 0x380000)) {
      max_address = std::max(max_address, f.address + f.data_bytes());
      min_address = std::min(min_address, f.address);
    }
    return true;
  });
  if (!valid) return 1;
  std::rewind(file);
  return 0;
}

uint16_t GetExtChecksum(const MemoryImage &image, uint32_t size) {
  size = std::min(size, image.size());
  while (size > 0 && image.bytes[size - 1] == 0xFF) --size;
  uint16_t total = 0;
  for (uint32_t i = 0; i < size; ++i) total = static_cast<uint16_t>(total + image.bytes[i]);
  return total;
}
