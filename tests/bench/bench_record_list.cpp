// Time of krzload's 4820 record list on a file against reading the file twice
// line by line: prints "<list median s> <read-twice median s> <records>".
// Both are processor time of this thread, so that a busy machine does not
// tilt the ratio.
//   bench_record_list FILE.s2 [runs]
#include <cstdio>
#include <cstdlib>

#include "bench_timing.h"
#include "record_list.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_record_list FILE.s2 [runs]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  size_t records = 0;
  const double list = MedianCpuSeconds(runs, [&] {
    std::FILE *f = std::fopen(argv[1], "rb");
    if (!f) return;
    RecordList l = build_record_list(f);
    records = l.nodes.size();
    std::fclose(f);
  });
  volatile size_t sink = 0;
  const double twice = MedianCpuSeconds(runs, [&] {
    std::FILE *f = std::fopen(argv[1], "rb");
    if (!f) return;
    char line[600];
    for (int pass = 0; pass < 2; ++pass) {
      std::rewind(f);
      while (std::fgets(line, sizeof line, f)) sink = sink + static_cast<unsigned char>(line[0]);
    }
    std::fclose(f);
  });
  if (records == 0) {
    std::fprintf(stderr, "bench_record_list: no records in %s\n", argv[1]);
    return 1;
  }
  std::printf("%.4f %.4f %zu\n", list, twice, records);
  return 0;
}
