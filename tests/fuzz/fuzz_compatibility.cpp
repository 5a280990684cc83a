// The compatibility check of BCR and HHT images: any image at any address
// against any answers of the device (ROM string, version lines, settings).
//
// Input: family byte, address selector, image (length-prefixed), then one
// length-prefixed answer per device query in the order they are asked; when
// the input runs out the device is silent.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_quiet_boxes.h"
#include "loader/compatibility.h"
#include "loader/s2_image.h"
#include "shell/globals.h"

namespace {

// Answers from the rest of the input.
struct ScriptedDevice : DeviceQueries {
  InputReader &input;
  int queries = 0;
  explicit ScriptedDevice(InputReader &in) : input(in) {}

  void ReaderSettings(const char *command, char *area) override {
    FUZZ_CHECK(command != nullptr);
    ++queries;
    if (input.left() == 0) return;  // silent: the area stays as it was
    std::vector<uint8_t> reply = input.part(kRomAreaSize);
    if (!reply.empty()) std::memcpy(area, reply.data(), reply.size());
  }
  int MenuResponse(const char *command, std::string &first_line) override {
    FUZZ_CHECK(command != nullptr);
    ++queries;
    if (input.left() == 0) return 1;
    first_line = AsText(input.part(300));
    return 0;
  }
};

constexpr uint32_t kAddresses[] = {0x020000, 0x030000, 0x800000, 0x804000, 0x810000, 0x200000,
                                   0x204000, 0x140000, 0x300000, 0x000000, 0xFFFFFF, 0x10C000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  InputReader input(data, size);
  const int mode = input.byte() & 1 ? HHT : BCR;
  const uint8_t selector = input.byte();
  uint32_t min_addr = selector < 0xF0 ? kAddresses[selector % std::size(kAddresses)] : input.bits24();
  MemoryImage image;
  image.bytes = input.part(0xFFFF);
  ScriptedDevice device(input);

  download_mode = static_cast<int16_t>(mode);
  box_answer = 0;
  boxes_shown = 0;
  const uint32_t base_before = BCRBase;
  const int result = CheckCompatibility(image, image.size(), min_addr, mode, device);

  FUZZ_CHECK(result == COMPAT_OK || result == COMPAT_VERSION_UNKNOWN || result == COMPAT_QVX1_WITH_STRING ||
             result == COMPAT_ROM_UNKNOWN || result == COMPAT_NO_ANSWER || result == COMPAT_NOT_VALID ||
             result == COMPAT_REFUSED);
  // Only a silent "Z1" ends the check without telling the user.
  if (result == COMPAT_OK || result == COMPAT_NO_ANSWER) FUZZ_CHECK(boxes_shown == 0);
  else FUZZ_CHECK(boxes_shown == 1);
  if (mode == BCR) FUZZ_CHECK(BCRBase == 0x020000 || BCRBase == 0x800000);
  else FUZZ_CHECK(BCRBase == base_before);
  FUZZ_CHECK(device.queries >= 1);

  // The address alone decides for type 0 (not valid) and types 3 and 4 (go ahead).
  const int type = GetS2Type(min_addr, mode == HHT, std::string());
  FUZZ_CHECK(type >= 0 && type <= 4);
  if (type == 0) FUZZ_CHECK(result == COMPAT_NOT_VALID || (mode == BCR && result == COMPAT_NO_ANSWER));
  if (type >= 3) FUZZ_CHECK(result == COMPAT_OK || (mode == BCR && result == COMPAT_NO_ANSWER));
  if (mode == HHT) FUZZ_CHECK(result != COMPAT_NO_ANSWER || type == 1 || type == 2);

  // The image readers stay inside the image whatever it holds.
  uint32_t magic = GetMagicWordAddr(image);
  FUZZ_CHECK(magic == 0 || magic + 4 < image.size());
  std::string version;
  if (GetS2Version(image, version, min_addr, mode == HHT)) FUZZ_CHECK(version.size() <= 8);
  download_mode = BCR;
  return 0;
}
