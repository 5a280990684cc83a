// Helpers shared by the fuzz targets: the input as a read-only C stream, and a
// reader that cuts the input into parameters and length-prefixed parts.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A finding: print what broke and abort, so libFuzzer keeps the input and the
// replay test fails.
#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

struct StreamCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using FuzzStream = std::unique_ptr<std::FILE, StreamCloser>;

// The bytes as a file the readers can rewind; the bytes must outlive the stream.
inline FuzzStream OpenBytes(std::vector<uint8_t> &bytes) {
  // An empty buffer cannot be opened in memory; an empty temporary file can.
  if (bytes.empty()) return FuzzStream(std::tmpfile());
  return FuzzStream(fmemopen(bytes.data(), bytes.size(), "r"));
}

// Takes the input from the front: single values and parts with a 16-bit length.
class InputReader {
public:
  InputReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  size_t left() const { return size_ - pos_; }

  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t word() {
    uint16_t high = byte();
    return static_cast<uint16_t>(high << 8 | byte());
  }
  uint32_t bits24() {
    uint32_t high = word();
    return high << 8 | byte();
  }
  // A part of at most max bytes, its length first (two bytes).
  std::vector<uint8_t> part(size_t max) {
    const size_t wanted = word() % (max + 1);  // read the length before measuring what is left
    const size_t n = std::min(wanted, left());
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }
  std::vector<uint8_t> rest() {
    std::vector<uint8_t> out(data_ + pos_, data_ + size_);
    pos_ = size_;
    return out;
  }

private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

inline std::string AsText(const std::vector<uint8_t> &bytes) {
  return std::string(bytes.begin(), bytes.end());
}
