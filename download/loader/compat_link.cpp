// The compatibility check's queries over the open port.
#include <cstring>

#include "link/device_link.h"
#include "loader/compatibility.h"

namespace {

class LinkDeviceQueries : public DeviceQueries {
public:
  void ReaderSettings(const char *command, char *area) override {
    static_assert(kRomAreaSize == READER_SETTINGS_SIZE);
    ::ReaderSettings(command, area);
  }
  int MenuResponse(const char *command, std::string &first_line) override {
    char lines[MENU_REPLY_SIZE] = {};
    if (GetMenuResponse(command, lines) != 0) return 1;
    // The first slot holds at most 49 characters and the line feed.
    const char *lf = static_cast<const char *>(std::memchr(lines, '\n', MENU_LINE_STRIDE));
    size_t length = lf ? static_cast<size_t>(lf - lines) + 1 : strnlen(lines, MENU_LINE_STRIDE);
    first_line.assign(lines, length);
    return 0;
  }
};

}  // namespace

DeviceQueries &LinkQueries() {
  static LinkDeviceQueries queries;
  return queries;
}

int CheckCompatibility(const MemoryImage &image, uint32_t size, uint32_t min_addr, int mode) {
  return CheckCompatibility(image, size, min_addr, mode, LinkQueries());
}
