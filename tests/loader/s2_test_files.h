// Building S2 lines and scratch files for the loader tests.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Always two upper-case digits of the low byte, because Asc2Hex decodes only upper case.
inline std::string Hex2(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// One S2 record line without its line end.
inline std::string S2(uint32_t address, const std::vector<uint8_t> &data) {
  // The count covers 3 address bytes, the data and 1 checksum byte. The checksum is the ones'
  // complement of the low byte of the sum of the count, address and data bytes. For S2(0x1000, {1,
  // 2}): the count is 6, the sum is 0x19 and the checksum is E6.
  unsigned count = static_cast<unsigned>(data.size()) + 4;
  unsigned sum = count + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
  std::string line = "S2" + Hex2(count) + Hex2(address >> 16) + Hex2(address >> 8) + Hex2(address);
  for (uint8_t b : data) {
    line += Hex2(b);
    sum += b;
  }
  return line + Hex2(~sum & 0xFF);
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  return std::vector<uint8_t>(v.begin(), v.end());
}

inline std::vector<uint8_t> Text(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Each instance writes its content into a fresh mkdtemp directory and removes that directory when
// destroyed. Copying is deleted so only one destructor removes it. open returns a new stream that
// the caller must close.
struct ScratchFile {
  std::string path;
  explicit ScratchFile(const std::string &content, const std::string &name = "file.s2") {
    std::string tmpl = (std::filesystem::temp_directory_path() / "loader-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
  }
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;
  std::FILE *open() const { return std::fopen(path.c_str(), "rb"); }
  std::string dir;
};
