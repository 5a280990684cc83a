// A scratch directory that goes away with the test, and whole-file reads and
// writes in binary (line ends and every byte value as they stand).
#pragma once
#include <filesystem>
#include <string>

namespace test_support {

class ScratchDir {
public:
  // Makes a fresh /tmp/<prefix>XXXXXX; path() is empty when it could not.
  explicit ScratchDir(const std::string &prefix);
  ~ScratchDir();  // removes it with all it holds
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path &p);
// Replaces the file with bytes.
void WriteFile(const std::filesystem::path &p, const std::string &bytes);

}  // namespace test_support
