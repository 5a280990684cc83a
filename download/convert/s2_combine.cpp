/*
 * Reads the input in pieces of at most 79 bytes and classifies each by its first bytes. S2 pieces
 * are copied until an end mark, an invalid piece or the end of input.
 */
#include "convert/s2_combine.h"

bool ReadCombineLine(std::FILE *in, std::string &line) {
  line.clear();
  int c;
  // A longer line comes back in several pieces, and each later piece is classified by its own
  // first byte.
  while (line.size() < kCombineLineMax && (c = std::fgetc(in)) != EOF) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

CombineLineAction ClassifyCombineLine(std::string_view line) {
  const auto first = static_cast<unsigned char>(line.empty() ? '\0' : line[0]);
  if (first == 0xFF || first == 0x1A) return CombineLineAction::EndOfInput;
  if (first != 'S') return CombineLineAction::Invalid;
  return line.size() > 1 && line[1] == '2' ? CombineLineAction::Copy : CombineLineAction::Skip;
}

CombineResult CopyS2Lines(std::FILE *in, std::FILE *out) {
  std::string line;
  while (ReadCombineLine(in, line)) {
    switch (ClassifyCombineLine(line)) {
      case CombineLineAction::EndOfInput:
        return CombineResult::Ok;
      case CombineLineAction::Invalid:
        return CombineResult::InvalidRecord;
      case CombineLineAction::Skip:
        break;
      case CombineLineAction::Copy:
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size())
          return CombineResult::WriteError;
        break;
    }
  }
  // Without an end mark, the end of input still counts as Ok unless the stream reports a read
  // error.
  return std::ferror(in) ? CombineResult::ReadError : CombineResult::Ok;
}
