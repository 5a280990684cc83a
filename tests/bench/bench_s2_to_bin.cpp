// Time of download's S2 reader (ConvS2_ToBin, both passes, image built) on a
// file: prints "<median seconds> <image bytes>". With BINARY given, the image
// must equal that file (srec_cat's output) or the run fails.
//   bench_s2_to_bin FILE.s2 [runs] [BINARY]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_timing.h"
#include "loader/s2_image.h"
#include "shell/globals.h"
#include "tv/test.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_s2_to_bin FILE.s2 [runs]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  tv::useTestScreen(80, 25);  // a refused file shows its message box here
  download_mode = 0;          // BCR: every record counts
  uint32_t size = 0;
  bool ok = true;
  MemoryImage last;
  const double t = MedianSeconds(runs, [&] {
    UniqueFile file(std::fopen(argv[1], "rb"));
    MemoryImage image;
    uint32_t lowest = 0, end = 0;
    ok = ok && file && ConvS2_ToBin(file.get(), image, size, lowest, end) == 0;
    last = std::move(image);
  });
  if (ok && argc > 3) {
    std::ifstream in(argv[3], std::ios::binary);
    std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (want.size() != size || !std::equal(want.begin(), want.end(), last.bytes.begin())) {
      std::fprintf(stderr, "bench_s2_to_bin: the image differs from %s\n", argv[3]);
      return 1;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "bench_s2_to_bin: %s was not converted\n", argv[1]);
    return 1;
  }
  std::printf("%.4f %u\n", t, size);
  return 0;
}
