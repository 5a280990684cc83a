/*
 * Maps device kind names to the enum and back, picks the protocol dialect of a kind, and builds
 * each kind's default DeviceConfig. Two helpers derive the MZN/KRZ 5820 erase block from the flash
 * type answer and the BCR flash base from the ROM string. The command line calls them again when
 * the user overrides those answers, so the defaults and the derived values stay consistent.
 */
#include "device_config.h"

namespace devsim {

std::optional<DeviceKind> kindFromName(std::string_view name) {
  if (name == "bcr") return DeviceKind::Bcr;
  if (name == "hht") return DeviceKind::Hht;
  if (name == "jvk") return DeviceKind::Jvk;
  if (name == "mzn") return DeviceKind::Mzn;
  if (name == "krz4820") return DeviceKind::Krz4820;
  if (name == "krz5820") return DeviceKind::Krz5820;
  // Matching is exact and case-sensitive, so "BCR" gives nullopt.
  return std::nullopt;
}

const char* kindName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Bcr: return "bcr";
    case DeviceKind::Hht: return "hht";
    case DeviceKind::Jvk: return "jvk";
    case DeviceKind::Mzn: return "mzn";
    case DeviceKind::Krz4820: return "krz4820";
    case DeviceKind::Krz5820: return "krz5820";
  }
  // This is reached only for a value outside the listed enumerators.
  return "?";
}

// Only krz4820 has its own dialect; krz5820 uses the download dialect.
Dialect dialectOf(DeviceKind kind) { return kind == DeviceKind::Krz4820 ? Dialect::Krz4820 : Dialect::Download; }

std::uint32_t eraseBlockForFlashType(const Bytes& answer) {
  // The first byte of the answer decides the size: A4 or E2 gives 64 KB blocks (0x10000). Anything
  // else gives 16 KB (0x4000), including an empty answer.
  if (!answer.empty() && (answer[0] == 0xA4 || answer[0] == 0xE2)) return 0x10000;
  return 0x4000;
}

std::uint32_t bcrFlashBase(const std::string& romString) {
  // rfind(..., 0) == 0 is a prefix test. The default "BAA0311M;BBA0300" gives 0x800000, and
  // "BAD..." gives 0x020000.
  return romString.rfind("BAD", 0) == 0 ? 0x020000 : 0x800000;
}

// Fields that a kind does not set keep DeviceConfig's own initial values.
DeviceConfig defaultConfig(DeviceKind kind) {
  DeviceConfig c;
  c.kind = kind;
  switch (kind) {
    case DeviceKind::Bcr:
      c.rate = 9600;
      c.kzAnswer = kNak;
      c.romVersion = "QVX 3.11 M0912";
      c.extVersion = "EXT 1.04";
      c.tklVersion = "TKL 2.10";
      c.tklEnabled = true;
      c.zyLines = {"7F3A", "n.a."};
      c.romString = "BAA0311M;BBA0300";
      c.flashBase = bcrFlashBase(c.romString);
      c.flashSize = 0x20000;
      c.sectorSize = 0x4000;
      break;
    case DeviceKind::Hht:
      c.rate = 9600;
      c.romVersion = "CAA V0200 HHT";
      c.tklVersion = "TKL 2.10";
      c.zyLines = {"5C21", "n.a."};
      c.romString = "CAA0200 ";
      c.flashBase = 0x200000;
      c.flashSize = 0x20000;
      c.sectorSize = 0x4000;
      break;
    case DeviceKind::Jvk:
      c.rate = 19200;
      c.osVersion = "JVKV0327";
      c.romVersion = "JVK ROM 1.02";
      c.flashBase = 0x000000;
      c.flashSize = 0x80000;
      c.sectorSize = 0x10000;
      break;
    case DeviceKind::Mzn:
      c.rate = 19200;
      c.osVersion = "MZNV0327";
      c.romVersion = "MZN ROM 2.01";
      c.flashTypeAnswer = {0x20, 0x01, 0x00};
      // Flash type 20 01 00 gives 16 KB blocks, and the MZN sector size is set to match.
      c.eraseBlock = eraseBlockForFlashType(c.flashTypeAnswer);
      c.flashBase = 0x300000;
      c.flashSize = 0x80000;
      c.sectorSize = c.eraseBlock;
      break;
    case DeviceKind::Krz4820:
      c.rate = 9600;
      c.krzVersion = "CBQ V0310 KRZ4820";
      c.flashBase = 0x200000;
      c.flashSize = 0x20000;
      c.sectorSize = 0x4000;
      break;
    case DeviceKind::Krz5820:
      c.rate = 19200;
      c.krzVersion = "CBQV0320 KRZ5820 O/S";
      c.krzRomVersion = "CAQV0102 KRZ5820 ROM";
      c.osPresent = true;
      c.flashTypeAnswer = {0xA4, 0x01, 0x00};
      // A4 gives 64 KB blocks, so the KRZ 5820 sectors are 64 KB too.
      c.eraseBlock = eraseBlockForFlashType(c.flashTypeAnswer);
      c.flashBase = 0x200000;
      c.flashSize = 0x80000;
      c.sectorSize = c.eraseBlock;
      break;
  }
  return c;
}

}  // namespace devsim
