// Whether a BCR or HHT memory image may go into the attached device: the
// device's ROM compatibility string and version against the image's own
// version (from its compatibility string or its checksum).
#pragma once
#include <cstdint>
#include <string>

#include "loader/s2_image.h"

// Flash base of a BCR, set by every BCR check: 0x020000 or 0x800000.
extern uint32_t BCRBase;

// Result codes of CheckCompatibility.
enum CompatResult : int {
  COMPAT_OK = 0,
  COMPAT_VERSION_UNKNOWN = 2,   // image version in no table and no string
  COMPAT_QVX1_WITH_STRING = 5,  // a QVX 1 ROM and an image with a string
  COMPAT_ROM_UNKNOWN = 6,       // QVX 3 version line in neither ROM table
  COMPAT_NO_ANSWER = 7,         // "Z1" unanswered
  COMPAT_NOT_VALID = 8,         // image type 0 for this device
  COMPAT_REFUSED = -1,          // both versions known, the comparison refused
};

inline constexpr int kRomAreaSize = 936;  // long reply area of "*0" and "Z3"

// Where the check's device queries go. The program uses the serial link;
// tests answer from a script.
class DeviceQueries {
public:
  virtual ~DeviceQueries() = default;
  // Long reply of a menu command into area (kRomAreaSize characters, cleared by
  // the caller); a silent device leaves it as it was.
  virtual void ReaderSettings(const char *command, char *area) = 0;
  // Text reply of a menu command: 0 and its first line (with the line feed), or
  // 1 when no complete line came (the query has told the user).
  virtual int MenuResponse(const char *command, std::string &first_line) = 0;
};

// The queries over the open port (link/device_link.h).
DeviceQueries &LinkQueries();

// 0 go ahead, or one of the codes above after the refusal was shown.
int CheckCompatibility(const MemoryImage &image, uint32_t size, uint32_t min_addr, int mode,
                       DeviceQueries &device);
int CheckCompatibility(const MemoryImage &image, uint32_t size, uint32_t min_addr, int mode);

// Image type 0 to 4 from the lowest address (hht: 1 for HHT, 0 for BCR).
int GetS2Type(uint32_t lowest, int hht, const std::string &rom);
// Index of the image's magic word, 0 if none.
uint32_t GetMagicWordAddr(const MemoryImage &image);
// Index of the image's compatibility string, 0 if none.
uint32_t GetCompatibilityAddr(const MemoryImage &image, int type, int hht);
// 1 and the 8-character image version from its compatibility string, or 0.
int GetS2Version(const MemoryImage &image, std::string &version, uint32_t min_addr, int hht);
// 1 and the image version from the old checksum tables, or 0.
int CheckOldVersion(const MemoryImage &image, uint32_t size, std::string &version, int hht,
                    uint32_t min_addr);
// 1 and the image version from the new checksum table, or 0.
int CheckNewVersion(const MemoryImage &image, uint32_t size, std::string &version);
// ROM string from a QVX 3 version line: 1 model A, 2 model B, 0 not recognised.
int GetReaderModel(const std::string &version_line, std::string &rom, DeviceQueries &device);
// 1 when the image (version V) may go into a ROM (string R), 0 not.
int CheckIfS2CompatibleWithROM(const MemoryImage &image, const std::string &rom,
                               const std::string &version, int hht, uint32_t min_addr,
                               int image_string);
// 1 compatible by the family table, 0 or 2 not.
int IsVersionCompatible(const std::string &rom, const std::string &version);
