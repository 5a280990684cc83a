// The compatibility check of BCR and HHT images against the device's ROM.
#include "loader/compatibility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "shell/face.h"
#include "shell/globals.h"

uint32_t BCRBase = 0x800000;

namespace {

constexpr uint16_t kWarningBox = 0;
constexpr int kUndecided = -1;  // also the code of a refused comparison

struct TableRow {
  const char *key;
  const char *value;
};

// Image checksum text to image version, for images without a compatibility string.
constexpr TableRow kOldType1Versions[] = {
    {"b1d6", "ABA0102 "}, {"7e0b", "ABA0103 "}, {"92f9", "ABA0104 "}, {"b632", "ABA0104M"},
    {"b095", "ABA0105 "}, {"b096", "ABA0106 "}, {"1adb", "ABA0106M"},
};
constexpr TableRow kOldOtherVersions[] = {
    {"dd0c", "BCA0100 "},
    {"8917", "CCA0200 "},
};
constexpr TableRow kNewVersions[] = {
    {"6e03", "BBA0300B"}, {"7569", "BBA0300M"}, {"7a4b", "BBA0300M"}, {"9ed1", "BBA0301 "},
    {"7b74", "BBA0302 "}, {"e328", "BBA0303M"}, {"ddfd", "BBA0303M"}, {"2204", "BBA0304M"},
    {"6d49", "BBA0305M"}, {"c1e1", "BBA0306 "}, {"51f1", "BBA0307 "}, {"4d91", "BBA0308 "},
    {"6483", "BBA0309 "}, {"9be4", "BBA0310 "}, {"48a4", "BBA0311 "}, {"131c", "BBB0311M"},
    {"3dc2", "BBA0311M"}, {"33c5", "BBA0311M"},
};

// Version line of "Z1" (whole, with its line feed) to ROM string.
constexpr TableRow kKnownRomVersions[] = {
    {"QVX 3.00 B160594\n", "BAA0300B"},  {"QVX 3.00 B160695\n", "BAA0300B"},
    {"QVX 3.00 M0807\n", "BAA0300M"},    {"QVX 3.01\n", "BAA0301 "},
    {"QVX 3.02 M0824\n", "BAB0302M"},    {"QVX 3.03\n", "BAA0303 "},
    {"QVX 3.04\n", "BAB0304 "},          {"QVX 3.09-M0883\n", "BAB0309M"},
    {"QVX 3.11 M0881.01\n", "BAB0311M"}, {"QVX 3.11 M0911\n", "BAA0311M"},
    {"QVX 3.11 M0912\n", "BAA0311M"},    {"QVX 3.11 M0913\n", "BAA0311M"},
    {"QVX 3.11 M0913.01\n", "BAA0311M"},
};
// The same for ROMs built in two models; the third letter comes from the model test.
constexpr TableRow kModelTestRomVersions[] = {
    {"QVX 3.05\n", "BAx0305 "},       {"QVX 3.11 M0881\n", "BAx0311M"},
    {"QVX 3.11M0907\n", "BAx0911M"},  {"QVX 3.11 M0909\n", "BAx0911M"},
    {"QVX 3.11 M0910\n", "BAx0911M"},
};

// Sections: a ROM entry, the image entries it accepts, the ROM family + "_END".
constexpr const char *kFamilyTable[] = {
    "BAAxxxxx", "BBAxxxxx", "BCAxxxxx", "BAA_END", "BABxxxxx", "BAB_END", "BACxxxxx",
    "BAC_END",  "CAAxxxxx", "CCAxxxxx", "CDAxxxxx", "CAA_END", "TABLE_END",
};
constexpr size_t kMaxSlots = 100;

template <size_t N>
const char *Lookup(const TableRow (&table)[N], const std::string &key) {
  for (const TableRow &row : table)
    if (key == row.key) return row.value;
  return nullptr;
}

char At(const std::string &s, size_t i) { return i < s.size() ? s[i] : '\0'; }

// s[pos, pos + n) as far as it exists.
std::string Field(const std::string &s, size_t pos, size_t n) {
  return pos < s.size() ? s.substr(pos, n) : std::string();
}

bool Contains(const std::string &s, const char *what) { return s.find(what) != std::string::npos; }

// The characters of a reply area up to its first NUL (the area may be full).
std::string AreaText(const char *area) { return std::string(area, strnlen(area, kRomAreaSize)); }

// The image's compatibility string from index c: up to its NUL or the image end.
std::string ImageString(const MemoryImage &image, uint32_t c) {
  if (c >= image.size()) return std::string();
  const char *start = reinterpret_cast<const char *>(image.bytes.data()) + c;
  return std::string(start, strnlen(start, image.size() - c));
}

std::string ChecksumText(const MemoryImage &image, uint32_t size) {
  char text[8];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(GetExtChecksum(image, size)));
  return text;
}

// Tests a version number n against a list entry whose 4-digit minimum starts at
// pos in list, followed optionally by "<" and a maximum and a "," run of
// excluded versions. 1 accepted, 0 refused.
int AcceptedByEntry(const std::string &list, size_t pos, const std::string &n) {
  int order = n.compare(Field(list, pos, 4));
  if (order < 0) return 0;
  if (order == 0) return 1;
  size_t next = pos + 4;
  if (At(list, next) == '<') {
    if (n.compare(Field(list, next + 1, 4)) > 0) return 0;
    next += 5;
  }
  while (At(list, next) == ',') {
    if (n == Field(list, next + 1, 4)) return 0;
    next += 5;
  }
  return 1;
}

}  // namespace

int GetS2Type(uint32_t lowest, int hht, const std::string &rom) {
  if (hht) {
    if (Contains(rom, "BA") || Contains(rom, "1.0")) return 0;
    if (lowest >= 0x800000) return 0;
    uint32_t k = lowest < 0x200000 ? (lowest - 0x140000) / 0x4000 : (lowest - 0x200000) / 0x4000;
    if (k <= 1) return 2;
    if (k <= 7) return 3;
    return 0;
  }
  bool rom_after_b = !rom.empty() && static_cast<unsigned char>(rom[0]) > 'B';
  if (rom_after_b || lowest < BCRBase) return 0;
  uint32_t k = (lowest - BCRBase) >> 14;
  if (BCRBase != 0x800000) return k <= 3 ? 1 : 0;
  if (k <= 3) return 1;
  if (k == 4) return 2;
  if (k == 5 || k == 6) return 3;
  if (k == 7) return 4;
  return 0;
}

uint32_t GetMagicWordAddr(const MemoryImage &image) {
  uint32_t n = image.size();
  while (n > 0 && image.bytes[n - 1] == 0xFF) --n;
  if (n == 0) return 0;       // only 0xFF bytes
  uint32_t terminator = n - 1;
  return terminator >= 4 ? terminator - 4 : 0;
}

uint32_t GetCompatibilityAddr(const MemoryImage &image, int type, int hht) {
  auto bytes_are = [&](uint32_t at, const char *word) {
    return std::memcmp(image.bytes.data() + at, word, 4) == 0;
  };
  auto index_at = [&](uint32_t low) -> uint32_t {
    uint8_t lo = image.bytes[low], hi = image.bytes[low + 1];
    if (lo == 0xFF && hi == 0xFF) return 0;
    return static_cast<uint32_t>(lo | hi << 8);
  };
  uint32_t m = GetMagicWordAddr(image);
  if (m == 0) return 0;  // m + 3 lies below the terminator, so inside the image
  if (type == 1 && !hht) {
    if (m < 2 || !bytes_are(m, "DnLd")) return 0;
    return index_at(m - 2);
  }
  if (type == 2) {
    if (m < 6 || !bytes_are(m, "ApPl") || !bytes_are(m - 4, "PiNe")) return 0;
    return index_at(m - 6);
  }
  return 0;
}

int GetS2Version(const MemoryImage &image, std::string &version, uint32_t min_addr, int hht) {
  int type = GetS2Type(min_addr, hht, std::string());
  if (type == 0) return 0;
  uint32_t c = GetCompatibilityAddr(image, type, hht);
  // A string index that leaves no room for the 8-character version is no string.
  if (c == 0 || c > image.size() || image.size() - c < 8) return 0;
  const char *start = reinterpret_cast<const char *>(image.bytes.data()) + c;
  version.assign(start, strnlen(start, 8));
  return 1;
}

int CheckOldVersion(const MemoryImage &image, uint32_t size, std::string &version, int hht,
                    uint32_t min_addr) {
  std::string sum = ChecksumText(image, size);
  int type = GetS2Type(min_addr, hht, std::string());
  if (type == 0) return 0;
  const char *found = type == 1 ? Lookup(kOldType1Versions, sum) : Lookup(kOldOtherVersions, sum);
  if (!found) return 0;
  version = found;
  return 1;
}

int CheckNewVersion(const MemoryImage &image, uint32_t size, std::string &version) {
  const char *found = Lookup(kNewVersions, ChecksumText(image, size));
  if (!found) return 0;
  version = found;
  return 1;
}

int GetReaderModel(const std::string &version_line, std::string &rom, DeviceQueries &device) {
  if (const char *known = Lookup(kKnownRomVersions, version_line)) {
    rom = known;
    return Contains(rom, "BAA") ? 1 : 2;
  }
  // Model test: a setting changed by "TK" shows in the "Z3" dump only on model B.
  // The area is cleared before each query so a short reply compares as empty.
  char area[kRomAreaSize + 1];
  constexpr size_t kModelByte = 621;
  auto query = [&](const char *command) {
    std::memset(area, 0, sizeof area);
    device.ReaderSettings(command, area);
  };
  query("U2");
  query("Z3");
  char c1 = area[kModelByte];
  query("TK");
  query("Z3");
  char c2 = area[kModelByte];
  query("U2");

  const char *listed = Lookup(kModelTestRomVersions, version_line);
  if (!listed) return 0;
  rom = listed;
  if (c1 == c2) {
    rom[2] = 'B';
    return 2;
  }
  rom[2] = 'A';
  return 1;
}

int IsVersionCompatible(const std::string &rom, const std::string &version) {
  if (rom.empty() || version.empty()) return 0;
  const std::string rom_family = Field(rom, 0, 3);
  const std::string any_of_rom_family = rom_family + "xxxxx";
  constexpr size_t kSlots = std::min(std::size(kFamilyTable), kMaxSlots);

  auto find_slot = [&](const std::string &what) -> size_t {
    for (size_t i = 0; i < kSlots; ++i) {
      std::string slot = kFamilyTable[i];
      if (slot == "TABLE_END") return kSlots;
      if (Contains(slot, what.c_str())) return i;
    }
    return kSlots;
  };
  size_t entry = find_slot(rom);
  if (entry == kSlots) entry = find_slot(any_of_rom_family);
  if (entry == kSlots) return 0;

  const std::string section_end = rom_family + "_END";
  const std::string any_of_image_family = Field(version, 0, 3) + "xxxxx";
  size_t looked_at = 0;
  for (size_t i = entry + 1; i < std::size(kFamilyTable); ++i) {
    if (++looked_at > kMaxSlots) return 2;
    std::string slot = kFamilyTable[i];
    if (slot == "TABLE_END" || slot == section_end) return 0;
    if (Contains(slot, version.c_str()) || Contains(slot, any_of_image_family.c_str())) return 1;
  }
  return 0;
}

int CheckIfS2CompatibleWithROM(const MemoryImage &image, const std::string &rom,
                               const std::string &version, int hht, uint32_t min_addr,
                               int image_string) {
  int type = GetS2Type(min_addr, hht, rom);
  uint32_t c = GetCompatibilityAddr(image, type, hht);
  const std::string family = Field(version, 0, 3);
  const std::string number = Field(version, 3, 4);

  if (At(rom, 7) == 'B' || At(version, 7) == 'B') return 0;

  // The ROM's own list of accepted image versions. The ROM string begins with
  // the ROM's own family, so an image of that family meets the ROM's number.
  bool rom_list = false;
  if (At(rom, 8) == ';') {
    size_t pos = family.empty() ? std::string::npos : rom.find(family);
    if (pos == std::string::npos) return 0;
    if (!AcceptedByEntry(rom, pos + 3, number)) return 0;
    rom_list = true;
  }

  const std::string rom_version = Field(rom, 3, 5);  // number and variant
  if (!image_string && !rom_list) {
    bool enough = (rom_version >= "0300" && (number >= "0300" || family == "BCA")) ||
                  (rom_version < "0300" && rom_version >= "0200" && number >= "0200");
    return enough && IsVersionCompatible(rom, version) == 1 ? 1 : 0;
  }

  // The image's list of accepted ROM versions. A ROM string that makes the
  // type 0 leaves no string to search: only the ROM's own list can accept.
  if (image_string && GetCharatIndex(image, c + 9) == 0x0D && GetCharatIndex(image, c + 10) == 0xFD)
    return 0;
  const std::string list = c != 0 ? ImageString(image, c) : std::string();
  const std::string rom_family = Field(rom, 0, 3);
  size_t pos = rom_family.empty() ? std::string::npos : list.find(rom_family);
  if (pos == std::string::npos) {
    if (rom_list) return 1;
    // The image names the ROM families it runs on, and this one is not among
    // them: refuse rather than erase the device for an image it cannot run.
    return 0;
  }
  // Compared by the ROM's 4 version digits, as the ROM list compares the image's.
  return AcceptedByEntry(list, pos + 3, Field(rom, 3, 4));
}

int CheckCompatibility(const MemoryImage &image, uint32_t size, uint32_t min_addr, int mode,
                       DeviceQueries &device) {
  char area[kRomAreaSize + 1];
  auto query_rom_string = [&] {
    std::memset(area, 0, sizeof area);
    device.ReaderSettings("*0", area);
  };
  const int hht = mode == HHT ? 1 : 0;
  int result = kUndecided;
  auto undecided = [&] { return result == kUndecided; };

  query_rom_string();
  if (!hht) BCRBase = std::strncmp(area, "BAD", 3) == 0 ? 0x020000 : 0x800000;
  std::memset(area, 0, sizeof area);
  const int type = GetS2Type(min_addr, hht, std::string());
  if (hht) {
    if (type == 0) result = COMPAT_NOT_VALID;
    else if (type >= 3) result = COMPAT_OK;
  }

  std::string rom;
  if (undecided()) {
    query_rom_string();
    rom = AreaText(area);
  }

  std::string version_line;
  if (undecided() && !Contains(rom, "AA")) {
    if (device.MenuResponse("Z1", version_line) != 0) return COMPAT_NO_ANSWER;
    if (Contains(version_line, "CAA")) {
      rom = version_line;
      if (At(rom, 3) == ' ') {
        // "CAA  0200 ..." becomes "CAA0200 ".
        rom.resize(std::max<size_t>(rom.size(), 10), '\0');
        rom.erase(3, 2);
        rom.resize(8);
        rom.resize(strnlen(rom.c_str(), 8));
      }
    }
  }

  std::string version;
  if (undecided() && Contains(version_line, "QVX 1.")) {
    if (GetS2Version(image, version, min_addr, hht)) result = COMPAT_QVX1_WITH_STRING;
    else result = CheckOldVersion(image, size, version, hht, min_addr) ? COMPAT_OK
                                                                       : COMPAT_VERSION_UNKNOWN;
  }
  if (undecided() && Contains(version_line, "QVX 3.")) {
    if (GetReaderModel(version_line, rom, device) == 0) result = COMPAT_ROM_UNKNOWN;
  }

  if (type == 0) result = COMPAT_NOT_VALID;
  else if (type >= 3) result = COMPAT_OK;

  if (undecided()) {
    int image_string = 0;
    if (GetS2Version(image, version, min_addr, hht)) image_string = 1;
    else if (!CheckOldVersion(image, size, version, hht, min_addr) &&
             !CheckNewVersion(image, size, version))
      result = COMPAT_VERSION_UNKNOWN;
    if (undecided() &&
        CheckIfS2CompatibleWithROM(image, rom, version, hht, min_addr, image_string) == 1)
      result = COMPAT_OK;
  }

  if (result != COMPAT_OK) {
    ErrorSignal();
    Tell(result == COMPAT_NOT_VALID ? "S2 file not valid for this device!"
                                          : "S2 file not compatible with ROM version!",
               kWarningBox);
  }
  return result;
}
