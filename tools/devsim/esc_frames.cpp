// Frames led by ESC: menu commands, XLT commands and XLT data blocks.
#include "frames.h"

namespace devsim {
namespace {

constexpr std::size_t kDataBlockLength = 266;
constexpr std::size_t kDateTimeLength = 18;

ParseResult needMore() { return ParseResult{}; }

// Rejects the bytes before the offending one; a CR there ends the broken frame and goes with it,
// anything else may begin the next frame and is left for the next parse.
ParseResult badAt(std::span<const std::uint8_t> bytes, std::size_t index, const char* reason) {
  ParseResult r;
  r.status = ParseStatus::Bad;
  r.used = index + (bytes[index] == kCr ? 1 : 0);
  if (r.used == 0) r.used = 1;
  r.reason = reason;
  return r;
}

ParseResult complete(std::span<const std::uint8_t> bytes, std::size_t length, Frame frame) {
  ParseResult r;
  r.status = ParseStatus::Complete;
  r.used = length;
  frame.raw.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
  r.frame = std::move(frame);
  return r;
}

ParseResult badCheck(std::size_t length) {
  ParseResult r;
  r.status = ParseStatus::Bad;
  r.used = length;
  r.reason = "bad-check";
  return r;
}

// ESC "XLT" code ...: bytes[0..3] are known to be ESC X L T.
ParseResult parseXlt(std::span<const std::uint8_t> bytes, Dialect dialect) {
  if (bytes.size() < 6) return needMore();
  const std::uint8_t code = bytes[4];
  Frame frame;
  frame.code = code;

  if (code == kXltDateTime && bytes[5] != kCr) {
    // Date/time: twelve ASCII digits, then CR; never a check byte.
    for (std::size_t i = 5; i < 17; ++i) {
      if (i >= bytes.size()) return needMore();
      if (bytes[i] < '0' || bytes[i] > '9') return badAt(bytes, i, "malformed");
    }
    if (bytes.size() < kDateTimeLength) return needMore();
    if (bytes[17] != kCr) return badAt(bytes, 17, "malformed");
    frame.kind = FrameKind::XltCommand;
    frame.digits.assign(bytes.begin() + 5, bytes.begin() + 17);
    return complete(bytes, kDateTimeLength, std::move(frame));
  }

  if (bytes[5] != kCr) return badAt(bytes, 5, "malformed");
  const bool isCommand = code == kXltStart || code == kXltEnd || code == kXltReset || code == kXltPrepare;
  frame.kind = isCommand ? FrameKind::XltCommand : FrameKind::XltErase;
  frame.sectorTwelve = code == kXltDateTime;

  const bool checked = dialect == Dialect::Krz4820 && code != kXltPrepare;
  if (!checked) return complete(bytes, 6, std::move(frame));
  if (bytes.size() < 7) return needMore();
  if (xorOf(bytes.first(6)) != bytes[6]) return badCheck(7);
  return complete(bytes, 7, std::move(frame));
}

ParseResult parseDataBlock(std::span<const std::uint8_t> bytes) {
  const std::size_t available = bytes.size() < kDataBlockLength ? bytes.size() : kDataBlockLength;
  for (std::size_t i = 1; i < available && i < kDataBlockLength - 1; ++i) {
    if (!upperHexDigit(bytes[i])) return badAt(bytes, i, "malformed-hex");
  }
  if (bytes.size() < kDataBlockLength) return needMore();
  if (bytes[kDataBlockLength - 1] != kCr) return badAt(bytes, kDataBlockLength - 1, "malformed");

  auto hexByte = [&](std::size_t at) {
    return static_cast<std::uint8_t>((*upperHexDigit(bytes[at]) << 4) | *upperHexDigit(bytes[at + 1]));
  };
  Frame frame;
  frame.kind = FrameKind::XltDataBlock;
  for (std::size_t i = 1; i < 7; ++i) frame.address = (frame.address << 4) | *upperHexDigit(bytes[i]);
  frame.data.reserve(128);
  for (std::size_t i = 0; i < 128; ++i) frame.data.push_back(hexByte(7 + 2 * i));
  if (xorOf(frame.data) != hexByte(263)) return badCheck(kDataBlockLength);
  return complete(bytes, kDataBlockLength, std::move(frame));
}

}  // namespace

std::uint8_t xorOf(std::span<const std::uint8_t> bytes) {
  std::uint8_t x = 0;
  for (std::uint8_t b : bytes) x ^= b;
  return x;
}

ParseResult parseEscFrame(std::span<const std::uint8_t> bytes, Dialect dialect) {
  // "XLT" is decided on the letters seen so far, so a data block (hex digits) or a menu
  // command is recognised as soon as its bytes differ.
  static constexpr std::uint8_t xlt[] = {'X', 'L', 'T'};
  bool xltSoFar = true;
  for (std::size_t i = 1; i < 4 && i < bytes.size(); ++i) xltSoFar = xltSoFar && bytes[i] == xlt[i - 1];
  if (xltSoFar) {
    if (bytes.size() < 4) return needMore();
    return parseXlt(bytes, dialect);
  }
  if (bytes.size() < 4) {
    // A data block shows itself by hex digits; anything else must wait for its 4th byte.
    return needMore();
  }
  if (bytes[3] == kCr) {
    Frame frame;
    frame.kind = FrameKind::Menu;
    frame.menu = std::string{static_cast<char>(bytes[1]), static_cast<char>(bytes[2])};
    return complete(bytes, 4, std::move(frame));
  }
  return parseDataBlock(bytes);
}

}  // namespace devsim
