/*
 * Creates a uniquely named directory under /tmp that is removed recursively with all it holds when
 * the object dies, and reads or writes whole files in binary mode.
 */
#include "support/scratch_files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace test_support {

ScratchDir::ScratchDir(const std::string &prefix) {
  std::string tmpl = "/tmp/" + prefix + "XXXXXX";
  if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;  // a destructor must not throw; what is left stays in /tmp
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path &p, const std::string &bytes) {
  // An existing file is truncated; a failure to open it goes unreported.
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace test_support
