// TKL compaction of any program text: in memory, byte by byte and over files
// the same result; outside strings no blank, TAB or remark survives; no empty
// line; compacting again changes nothing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/tkl_compact.h"
#include "fuzz_input.h"

namespace {

std::string CompactThroughFiles(std::vector<uint8_t> &program) {
  FuzzStream in = OpenBytes(program);
  FuzzStream out(std::tmpfile());
  FUZZ_CHECK(in && out);
  FUZZ_CHECK(CompactTklFile(in.get(), out.get()));
  std::string result;
  std::rewind(out.get());
  int c;
  while ((c = std::fgetc(out.get())) != EOF) result += static_cast<char>(c);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> program(data, data + size);
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::string out = CompactTkl(text);

  FUZZ_CHECK(out.size() <= size);
  FUZZ_CHECK(CompactThroughFiles(program) == out);

  // Every kept line ends with one CR (the last may lack it when the input did).
  FUZZ_CHECK(out.find('\n') == std::string::npos);
  FUZZ_CHECK(out.find('\x1A') == std::string::npos);
  FUZZ_CHECK(out.find("\r\r") == std::string::npos);
  FUZZ_CHECK(out.empty() || out.front() != '\r');
  if (!out.empty() && size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r'))
    FUZZ_CHECK(out.back() == '\r');

  bool in_string = false;
  for (char ch : out) {
    if (ch == '\r') {
      in_string = false;  // an open string ends with its line
      continue;
    }
    if (!in_string) FUZZ_CHECK(ch != ' ' && ch != '\t' && ch != ':');
    if (ch == '"') in_string = !in_string;
  }

  FUZZ_CHECK(CompactTkl(out) == out);
  return 0;
}
