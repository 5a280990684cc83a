// "Combine S2 files": the line reader and the copy rules over any input. The
// pieces rebuild the input exactly; only S2 pieces reach the output, unchanged
// and in order; a combined file combines to itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/s2_combine.h"
#include "fuzz_input.h"

namespace {

struct Combined {
  CombineResult result;
  std::string output;
};

Combined Combine(std::vector<uint8_t> &bytes) {
  FuzzStream in = OpenBytes(bytes);
  FuzzStream out(std::tmpfile());
  FUZZ_CHECK(in && out);
  Combined c{CopyS2Lines(in.get(), out.get()), {}};
  std::rewind(out.get());
  int ch;
  while ((ch = std::fgetc(out.get())) != EOF) c.output += static_cast<char>(ch);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);

  // The pieces, and what the copy rules make of them.
  std::string rebuilt, expected;
  CombineResult expected_result = CombineResult::Ok;
  bool ended = false;
  {
    FuzzStream in = OpenBytes(bytes);
    FUZZ_CHECK(in != nullptr);
    std::string line;
    while (ReadCombineLine(in.get(), line)) {
      FUZZ_CHECK(!line.empty() && line.size() <= kCombineLineMax);
      const size_t lf = line.find('\n');
      FUZZ_CHECK(lf == std::string::npos || lf + 1 == line.size());
      rebuilt += line;
      if (ended) continue;
      switch (ClassifyCombineLine(line)) {
        case CombineLineAction::EndOfInput: ended = true; break;
        case CombineLineAction::Invalid:
          FUZZ_CHECK(line[0] != 'S');
          expected_result = CombineResult::InvalidRecord;
          ended = true;
          break;
        case CombineLineAction::Skip: FUZZ_CHECK(line[0] == 'S' && (line.size() < 2 || line[1] != '2')); break;
        case CombineLineAction::Copy:
          FUZZ_CHECK(line.compare(0, 2, "S2") == 0);
          expected += line;
          break;
      }
    }
  }
  FUZZ_CHECK(rebuilt == std::string(bytes.begin(), bytes.end()));

  Combined c = Combine(bytes);
  FUZZ_CHECK(c.result == expected_result);
  FUZZ_CHECK(c.output == expected);

  std::vector<uint8_t> again(c.output.begin(), c.output.end());
  Combined twice = Combine(again);
  FUZZ_CHECK(twice.result == CombineResult::Ok);
  FUZZ_CHECK(twice.output == c.output);
  return 0;
}
