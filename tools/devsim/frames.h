// What the device hears: one complete frame decoded from the bytes on the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "hex_text.h"

namespace devsim {

inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;

// XLT command codes; any other code byte is a sector number to erase.
inline constexpr std::uint8_t kXltStart = 0x08;
inline constexpr std::uint8_t kXltEnd = 0x09;
inline constexpr std::uint8_t kXltReset = 0x0A;
inline constexpr std::uint8_t kXltPrepare = 0x0B;
inline constexpr std::uint8_t kXltDateTime = 0x0C;

// Command bytes of the "MZN"-tagged frames.
inline constexpr std::uint8_t kMznErase = 0x01;
inline constexpr std::uint8_t kMznText = 0x02;
inline constexpr std::uint8_t kMznReset = 0x03;
inline constexpr std::uint8_t kMznDateTime = 0x04;
inline constexpr std::uint8_t kMznFlashType = 0x05;

enum class FrameKind {
  Menu,          // ESC c1 c2 CR
  XltCommand,    // ESC "XLT" code CR (KRZ 4820: plus a check byte), or the date/time frame
  XltErase,      // ESC "XLT" sector CR
  XltDataBlock,  // ESC, 6 hex address digits, 256 hex data digits, 2 hex check digits, CR
  MznCommand,    // DLE STX "MZN" command ... DLE ETX check
  Record,        // DLE STX address(3) data (DLE doubled) DLE ETX check
};

struct Frame {
  FrameKind kind = FrameKind::Menu;
  Bytes raw;                  // the frame exactly as received
  std::string menu;           // Menu: the two command letters
  std::uint8_t code = 0;      // XltCommand / XltErase: the code byte; MznCommand: the command byte
  bool sectorTwelve = false;  // XltErase of sector 12 (ESC "XLT" 0C CR), told apart from date/time
  std::string digits;         // XLT date/time: the twelve digits
  std::uint32_t address = 0;  // XltDataBlock, Record: load address
  Bytes data;                 // XltDataBlock: 128 bytes; Record: data bytes; MZN: payload after
                              // the command byte with DLE doubling undone (erase: the block byte;
                              // text: the text without its NUL; date/time: six bytes)
};

enum class ParseStatus {
  Complete,    // `frame` holds a frame of `used` bytes
  NeedMore,    // the bytes so far are a valid beginning; wait for more
  Bad,         // the first `used` bytes are a rejected frame or stray bytes; `reason` says why
};

struct ParseResult {
  ParseStatus status = ParseStatus::NeedMore;
  std::size_t used = 0;
  Frame frame;
  std::string reason;  // for Bad: "bad-check", "malformed", "malformed-hex", "malformed-dle",
                       // "too-long" or "stray"
};

// How a device family frames its XLT commands. A KRZ 4820 receives the commands sent with
// the loader's put_string, which appends an XOR check byte after the CR.
enum class Dialect {
  Download,  // BCR, HHT, JVK, MZN and KRZ 5820: no check byte after XLT commands
  Krz4820,   // erase, start, end and reset XLT frames carry a trailing check byte
};

// Longest MZN text accepted before a frame is rejected as runaway (the host never sends more
// than 246 characters).
inline constexpr std::size_t kMaxTextLength = 1024;
// Longest record payload accepted (after undoubling) before a frame is rejected as runaway.
inline constexpr std::size_t kMaxRecordPayload = 1024;

// Decodes the frame at the start of `bytes`. Pure: no state besides the arguments.
ParseResult parseFrame(std::span<const std::uint8_t> bytes, Dialect dialect);

// Pieces, for tests and for callers that know the frame family already.
ParseResult parseEscFrame(std::span<const std::uint8_t> bytes, Dialect dialect);
ParseResult parseDleFrame(std::span<const std::uint8_t> bytes);

std::uint8_t xorOf(std::span<const std::uint8_t> bytes);

}  // namespace devsim
