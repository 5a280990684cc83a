// The O/S marker test and the APPLICATION record of JVK and MZN files.
#include "loader/s2_markers.h"

#include <cstdlib>
#include <cstring>

#include "loader/s2_image.h"

int CheckForMznOS(std::FILE *file) {
  char line[kS2LongLineChars + 1];
  constexpr size_t kMarkerChars = sizeof(kMznOsMarker) - 1;
  int found = 0;
  while (ReadS2Line(file, line, kS2LongLineChars)) {
    if (std::strncmp(line, kMznOsMarker, kMarkerChars) == 0) {
      found = 1;
      break;
    }
  }
  std::rewind(file);
  return found;
}

namespace {

// The data characters of a record line (from column 10 up to the checksum
// digits and the line end), decoded pairwise the way the device text is made.
std::string DecodeRecordData(const char *line) {
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
  std::string text;
  if (length < 12) return text;
  size_t data_end = length - 2;
  for (size_t i = 10; i + 2 <= data_end; i += 2) text.push_back(static_cast<char>(Asc2Hex(line + i)));
  return text;
}

bool IsApplicationLine(const char *line, const char *address) {
  return line[0] == 'S' && line[1] == '2' && std::strlen(line) >= 10 &&
         std::strncmp(line + 4, address, 6) == 0;
}

}  // namespace

int get_jvk_mzn_compat(std::FILE *file, std::string &app_version, std::string &os_requirement) {
  char line[kS2LineChars + 1];
  std::string text;
  bool found = false;
  // The record normally sits at 030000; files of the other layout use 310000.
  for (const char *address : {"030000", "310000"}) {
    std::rewind(file);
    while (ReadS2Line(file, line, kS2LineChars)) {
      if (!IsApplicationLine(line, address)) continue;
      text = DecodeRecordData(line);
      if (ReadS2Line(file, line, kS2LineChars)) text += DecodeRecordData(line);
      found = true;
      break;
    }
    if (found) break;
  }
  if (!found) return 0;
  // The device text ends at its first NUL byte.
  text = text.substr(0, text.find('\0'));
  static constexpr char kTag[] = "APPLICATION";
  if (text.compare(0, sizeof(kTag) - 1, kTag) != 0) return 0;
  size_t semicolon = text.find(';');
  if (semicolon == std::string::npos) return 0;
  app_version = text.substr(sizeof(kTag) - 1, semicolon - (sizeof(kTag) - 1));
  os_requirement = text.substr(semicolon + 1);
  return 1;
}

int CompareOsVersion(const std::string &version_line, const std::string &os_requirement) {
  if (version_line.size() < 3 || os_requirement.size() < 3 ||
      version_line.compare(0, 3, os_requirement, 0, 3) != 0)
    return 1;
  if (version_line.size() > 3 && version_line[3] == 'V') {
    long device = std::strtol(version_line.c_str() + 4, nullptr, 10);
    long needed = os_requirement.size() > 4 ? std::strtol(os_requirement.c_str() + 4, nullptr, 10) : 0;
    if (device < needed) return 2;
  }
  return 0;
}
