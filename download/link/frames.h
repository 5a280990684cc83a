// Byte layouts of every frame sent to a device. Pure functions: they build the
// bytes and send nothing, so the layouts can be checked byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using Frame = std::vector<uint8_t>;

// Control bytes.
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t DLE = 0x10;
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t ACK = 0x06;

// Codes of the XLT frames (1B 'X' 'L' 'T' code 0D); 0..7 erase that sector.
constexpr uint8_t XLT_START_DOWNLOAD = 0x08;
constexpr uint8_t XLT_END_DOWNLOAD = 0x09;
constexpr uint8_t XLT_RESET = 0x0A;
constexpr uint8_t XLT_HHT_PREPARE = 0x0B;
constexpr uint8_t XLT_DATE_TIME = 0x0C;

// Command bytes of the MZN frames (10 02 'M' 'Z' 'N' command ... 10 03 check).
constexpr uint8_t MZN_ERASE_BLOCK = 0x01;
constexpr uint8_t MZN_TEXT = 0x02;
constexpr uint8_t MZN_RESET = 0x03;
constexpr uint8_t MZN_DATE_TIME = 0x04;
constexpr uint8_t MZN_FLASH_TYPE = 0x05;

constexpr size_t XLT_BLOCK_DATA = 128;     // image bytes per XLT data block
constexpr size_t XLT_BLOCK_SIZE = 266;     // bytes of an XLT data block on the wire
constexpr size_t MZN_TEXT_MAX = 246;       // longest text of an MZN text frame

// A calendar date and time to the second; year in full (2026).
struct FrameDateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Check byte: XOR of count (at least 1) bytes, starting from 0.
uint8_t GetBcc(const uint8_t *bytes, size_t count);
// Stores b at *pos, twice when it is DLE, and advances pos past what it stored.
void AddByte(uint8_t *&pos, uint8_t b);

// 1B c1 c2 0D: the first two characters of code (missing ones sent as 0).
Frame MenuCommandFrame(const char *code);

// 1B 'X' 'L' 'T' code 0D.
Frame XltFrame(uint8_t code);
inline Frame XltEraseSectorFrame(unsigned sector) { return XltFrame(static_cast<uint8_t>(sector)); }
inline Frame XltStartFrame() { return XltFrame(XLT_START_DOWNLOAD); }
inline Frame XltEndFrame() { return XltFrame(XLT_END_DOWNLOAD); }
inline Frame XltResetFrame() { return XltFrame(XLT_RESET); }
inline Frame XltHhtPrepareFrame() { return XltFrame(XLT_HHT_PREPARE); }
// 1B 'X' 'L' 'T' 0C YYMMDDhhmmss 0D (18 bytes): two decimal digits each,
// blanks of the two-character fields turned into '0'.
Frame XltDateTimeFrame(const FrameDateTime &t);
// 1B, address as six upper-case hex digits (24 bits), 128 data bytes as 256
// upper-case hex digits, their XOR as two hex digits, 0D (266 bytes).
Frame XltDataBlock(uint32_t address, const uint8_t *data128);

// 10 02 'M' 'Z' 'N' 01 block 10 03 check (block byte never doubled).
Frame MznEraseBlockFrame(uint8_t block);
// 10 02 'M' 'Z' 'N' 02 text 00 10 03 check; the text is not DLE doubled and is
// cut to its first MZN_TEXT_MAX characters.
Frame MznTextFrame(std::string_view text);
// 10 02 'M' 'Z' 'N' 03 10 03 check.
Frame MznResetFrame();
// 10 02 'M' 'Z' 'N' 04 year month day hour minute second 10 03 check, the six
// values binary and DLE doubled; year - 1900 before 2000, year - 2000 from 2000.
Frame MznDateTimeFrame(const FrameDateTime &t);
// 10 02 'M' 'Z' 'N' 05 10 03 check.
Frame MznFlashTypeQueryFrame();
// 10 02, three address bytes (high first) and the data bytes, DLE doubled,
// 10 03 check.
Frame RecordFrame(uint32_t address, const uint8_t *data, size_t count);
