// Whatever a file holds or a device answers, the readers stay inside their
// buffers (run under ASan in the sanitizer build).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fake_boxes.h"
#include "loader/compatibility.h"
#include "loader/s2_image.h"
#include "loader/s2_markers.h"
#include "s2_test_files.h"
#include "shell/globals.h"

namespace {

// Two lines in three start with "S2", followed by up to 89 characters drawn from record letters,
// hex digits, CR, 0x1A, ';' and ' '. One line in four is instead a well-formed record at a random
// 24-bit address, holding up to 39 copies of one byte.
std::string RandomLine(std::mt19937 &rng) {
  static const char kAlphabet[] = "S2S2S0S90123456789ABCDEFabcdef\r\x1A ;G";
  std::string line = rng() % 3 ? "S2" : "";
  size_t length = rng() % 90;
  // Subtracting 1 from sizeof keeps the array's terminating NUL out of the draw.
  for (size_t i = 0; i < length; ++i) line += kAlphabet[rng() % (sizeof kAlphabet - 1)];
  if (rng() % 4 == 0) line = S2(rng() & 0xFFFFFF, std::vector<uint8_t>(rng() % 40, uint8_t(rng())));
  return line + "\n";
}

TEST(Robustness, RandomFilesThroughEveryReader) {
  // A fixed seed makes every run produce the same 300 files, so a failure can be reproduced.
  std::mt19937 rng(77);
  for (int round = 0; round < 300; ++round) {
    std::string content;
    int lines = 1 + rng() % 12;
    for (int i = 0; i < lines; ++i) content += RandomLine(rng);
    ScratchFile file(content);
    // Each file goes through all four modes, because the readers branch on the global
    // download_mode.
    for (int mode : {BCR, HHT, JVK, MZN}) {
      download_mode = static_cast<int16_t>(mode);
      ResetShown();
      UniqueFile f(file.open());
      MemoryImage image;
      uint32_t size = 0, lowest = 0, end = 0;
      // On success, the image must be exactly the reported size, and end minus lowest must equal
      // that size.
      if (ConvS2_ToBin(f.get(), image, size, lowest, end) == 0) {
        ASSERT_EQ(size, image.size());
        ASSERT_EQ(end - lowest, size);
      }
      // Each reader consumes the file, so it is rewound before the next one reads it.
      std::rewind(f.get());
      GetMinMaxAddress(f.get());
      std::rewind(f.get());
      CheckForMznOS(f.get());
      std::string version, requirement;
      get_jvk_mzn_compat(f.get(), version, requirement);
    }
  }
  // Restores the global mode for later tests.
  download_mode = BCR;
}

// Answers of any length and content, images whose magic words point anywhere.
struct RandomDevice : DeviceQueries {
  std::mt19937 &rng;
  explicit RandomDevice(std::mt19937 &r) : rng(r) {}
  std::string Random(size_t max) {
    static const char kAlphabet[] = "BACQVX 0123.;<,\n\r\xFF";
    std::string s(rng() % max, ' ');
    for (char &c : s) c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
    return s;
  }
  void ReaderSettings(const char *, char *area) override {
    // One reply in five is longer than the area, which tests the cap on the copy.
    std::string reply = rng() % 5 ? Random(40) : Random(kRomAreaSize + 50);
    // One reply in three starts with a well-formed ROM list, so parsing gets past the first
    // fields.
    if (rng() % 3 == 0) reply = "BAA0311 ;BBA0300<0310,0305" + reply;
    std::memcpy(area, reply.data(), std::min<size_t>(reply.size(), kRomAreaSize));
  }
  int MenuResponse(const char *, std::string &line) override {
    // One query in six goes unanswered.
    if (rng() % 6 == 0) return 1;
    const char *known[] = {"QVX 3.11M0907\n", "QVX 1.00\n", "QVX 3.99\n", "CAA  0200\n", "CAA"};
    line = rng() % 2 ? known[rng() % 5] : Random(50);
    return 0;
  }
};

TEST(Robustness, RandomImagesAndAnswersThroughTheCheck) {
  std::mt19937 rng(99);
  RandomDevice device(rng);
  // Images are 0 to 63 bytes long, with about half of their bytes drawn from list and magic-word
  // characters.
  for (int round = 0; round < 3000; ++round) {
    MemoryImage image;
    image.bytes.assign(rng() % 64, 0xFF);
    for (auto &b : image.bytes)
      if (rng() % 2) b = static_cast<uint8_t>("BBA0311 ;BAA0300<0310,DnLdApPlPiNe"[rng() % 35]);
    // Images over 12 bytes get, half the time, a magic word at size-5 followed by a zero, and an
    // index from 0 to 0x1FF that often points past the image end.
    if (image.size() > 12 && rng() % 2) {
      uint32_t m = image.size() - 5;
      std::memcpy(image.bytes.data() + m, rng() % 2 ? "DnLd" : "ApPl", 4);
      image.bytes[m + 4] = 0;
      image.bytes[m - 2] = static_cast<uint8_t>(rng());
      image.bytes[m - 1] = static_cast<uint8_t>(rng() % 2);
    }
    static const uint32_t kAddresses[] = {0x020000, 0x800000, 0x810000, 0x200000, 0x140000, 0x814000};
    uint32_t lowest = kAddresses[rng() % 6];
    ResetShown();
    int result = CheckCompatibility(image, image.size(), lowest, rng() % 2, device);
    // Any code outside this set fails the round, in addition to any out-of-bounds access reported
    // under the sanitizer.
    ASSERT_TRUE(result == 0 || result == 2 || result == 5 || result == 6 || result == 7 || result == 8 ||
                result == -1);
  }
}

}  // namespace
