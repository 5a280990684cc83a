// Frames led by DLE STX: the "MZN"-tagged commands and record frames.
#include "frames.h"

namespace devsim {
namespace {

ParseResult needMore() { return ParseResult{}; }

ParseResult bad(std::size_t used, const char* reason) {
  ParseResult r;
  r.status = ParseStatus::Bad;
  r.used = used == 0 ? 1 : used;
  r.reason = reason;
  return r;
}

// The end of a frame: DLE ETX at `at`, then the check byte over everything before it.
ParseResult finish(std::span<const std::uint8_t> bytes, std::size_t at, Frame frame) {
  if (bytes.size() < at + 2) return needMore();
  if (bytes[at] != kDle) return bad(at, "malformed");
  if (bytes[at + 1] != kEtx) return bad(at, "malformed");
  if (bytes.size() < at + 3) return needMore();
  if (xorOf(bytes.first(at + 2)) != bytes[at + 2]) return bad(at + 3, "bad-check");
  ParseResult r;
  r.status = ParseStatus::Complete;
  r.used = at + 3;
  frame.raw.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(r.used));
  r.frame = std::move(frame);
  return r;
}

// A DLE-doubled payload from `start` up to DLE ETX; on success `payload` holds the undoubled
// bytes and `end` the index of the closing DLE.
struct Doubled {
  ParseStatus status = ParseStatus::NeedMore;
  Bytes payload;
  std::size_t end = 0;
  std::size_t badUsed = 0;
  const char* reason = "";
};

Doubled readDoubled(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t maxPayload) {
  Doubled d;
  std::size_t i = start;
  while (i < bytes.size()) {
    if (d.payload.size() > maxPayload) {
      d.status = ParseStatus::Bad;
      d.badUsed = i;
      d.reason = "too-long";
      return d;
    }
    if (bytes[i] != kDle) {
      d.payload.push_back(bytes[i]);
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) return d;
    if (bytes[i + 1] == kDle) {
      d.payload.push_back(kDle);
      i += 2;
    } else if (bytes[i + 1] == kEtx) {
      d.status = ParseStatus::Complete;
      d.end = i;
      return d;
    } else {
      // A single DLE inside the payload: the frame is broken; a DLE STX there starts anew.
      d.status = ParseStatus::Bad;
      d.badUsed = i;
      d.reason = "malformed-dle";
      return d;
    }
  }
  return d;
}

ParseResult parseMzn(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 6) return needMore();
  Frame frame;
  frame.kind = FrameKind::MznCommand;
  frame.code = bytes[5];
  switch (frame.code) {
    case kMznErase:
      // The block byte is never doubled.
      if (bytes.size() < 7) return needMore();
      frame.data.push_back(bytes[6]);
      return finish(bytes, 7, std::move(frame));
    case kMznText: {
      // The text is sent as it is, up to its NUL.
      std::size_t i = 6;
      for (; i < bytes.size() && bytes[i] != 0x00; ++i) {
        if (i - 6 >= kMaxTextLength) return bad(i, "too-long");
      }
      if (i >= bytes.size()) return needMore();
      frame.data.assign(bytes.begin() + 6, bytes.begin() + static_cast<std::ptrdiff_t>(i));
      return finish(bytes, i + 1, std::move(frame));
    }
    case kMznReset:
    case kMznFlashType:
      return finish(bytes, 6, std::move(frame));
    default: {
      // Date/time and any other command: a DLE-doubled payload.
      Doubled d = readDoubled(bytes, 6, kMaxRecordPayload);
      if (d.status == ParseStatus::NeedMore) return needMore();
      if (d.status == ParseStatus::Bad) return bad(d.badUsed, d.reason);
      if (frame.code == kMznDateTime && d.payload.size() != 6) return bad(d.end + 2, "malformed");
      frame.data = std::move(d.payload);
      return finish(bytes, d.end, std::move(frame));
    }
  }
}

ParseResult parseRecord(std::span<const std::uint8_t> bytes) {
  Doubled d = readDoubled(bytes, 2, kMaxRecordPayload);
  if (d.status == ParseStatus::NeedMore) return needMore();
  if (d.status == ParseStatus::Bad) return bad(d.badUsed, d.reason);
  if (d.payload.size() < 3) {
    // Without its three address bytes it is no record; reject the frame with its check byte.
    if (bytes.size() < d.end + 3) return needMore();
    return bad(d.end + 3, "malformed");
  }
  Frame frame;
  frame.kind = FrameKind::Record;
  frame.address = (std::uint32_t{d.payload[0]} << 16) | (std::uint32_t{d.payload[1]} << 8) | d.payload[2];
  frame.data.assign(d.payload.begin() + 3, d.payload.end());
  return finish(bytes, d.end, std::move(frame));
}

}  // namespace

ParseResult parseDleFrame(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return needMore();
  if (bytes[1] != kStx) return bad(1, "stray");
  // The tag letters are never 0x10, so the raw bytes decide; a record whose address began
  // with the bytes 4D 5A 4E would be taken for a command (no device loads there).
  static constexpr std::uint8_t tag[] = {'M', 'Z', 'N'};
  bool tagSoFar = true;
  for (std::size_t i = 2; i < 5 && i < bytes.size(); ++i) tagSoFar = tagSoFar && bytes[i] == tag[i - 2];
  if (tagSoFar) {
    if (bytes.size() < 5) return needMore();
    return parseMzn(bytes);
  }
  return parseRecord(bytes);
}

ParseResult parseFrame(std::span<const std::uint8_t> bytes, Dialect dialect) {
  if (bytes.empty()) return needMore();
  if (bytes[0] == kEsc) return parseEscFrame(bytes, dialect);
  if (bytes[0] == kDle) return parseDleFrame(bytes);
  std::size_t i = 1;
  while (i < bytes.size() && bytes[i] != kEsc && bytes[i] != kDle) ++i;
  return bad(i, "stray");
}

}  // namespace devsim
