// What a simulated device is: its kind, the answers it gives and its flash geometry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames.h"
#include "hex_text.h"

namespace devsim {

enum class DeviceKind { Bcr, Hht, Jvk, Mzn, Krz4820, Krz5820 };

std::optional<DeviceKind> kindFromName(std::string_view name);
const char* kindName(DeviceKind kind);
Dialect dialectOf(DeviceKind kind);

struct DeviceConfig {
  DeviceKind kind = DeviceKind::Bcr;

  // Line rate the device speaks after power-up and after a reset (a BCR may move to 38400).
  int rate = 9600;
  bool anyRate = false;  // hear bytes at every rate

  // BCR speed negotiation.
  bool fast38400 = true;                   // "K8"/"KZ" then "WD" "**" move the reader to 38400
  std::optional<std::uint8_t> kzAnswer;    // answer to "KZ" when 38400 is refused; none: silent

  // Identification answers.
  std::vector<std::string> z1Override;     // when set, the "Z1" lines as given
  std::string romVersion;                  // BCR/HHT "Z1" line 1; JVK/MZN line 2
  std::string extVersion;                  // BCR "Z1" line 2
  std::string tklVersion;                  // BCR "Z1" line 3; HHT line 2
  std::string osVersion;                   // JVK/MZN "Z1" line 1
  bool tklEnabled = true;                  // BCR "Z1" line 4: "Enabled" / "Disabled"
  std::vector<std::string> zyLines;        // "ZY" lines
  std::string romString;                   // "*0" reply (CR added)
  char readerModel = 'A';                  // 'A': "TK" changes the setting the model test reads
  Bytes flashTypeAnswer;                   // MZN / KRZ 5820 answer to the flash type query
  std::string krzVersion;                  // KRZ answer to "Z1" (5820: with its O/S)
  std::string krzRomVersion;               // KRZ 5820 answer without an O/S
  bool osPresent = true;                   // KRZ 5820

  // Flash geometry.
  std::uint32_t flashBase = 0;
  std::uint32_t flashSize = 0;
  std::uint32_t sectorSize = 0x4000;       // unit of the XLT erase sector frame
  std::uint32_t eraseBlock = 0;            // MZN / KRZ 5820 unit of the MZN erase block frame
  std::string flashPreload;                // binary file loaded into the flash at start
};

// Defaults per kind (documented in --help and README.md).
DeviceConfig defaultConfig(DeviceKind kind);

// Erase block size a flash type answer stands for: 64 KB for device codes 0xA4 and 0xE2, else
// 16 KB (the chips the hosts know; the device itself only needs its own block size).
std::uint32_t eraseBlockForFlashType(const Bytes& answer);

// Flash base of a BCR, which follows its ROM: 0x020000 for a "BAD" ROM, else 0x800000.
std::uint32_t bcrFlashBase(const std::string& romString);

}  // namespace devsim
