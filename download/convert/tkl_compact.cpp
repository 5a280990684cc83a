/*
 * Compacts TKL text byte by byte with a small state machine, so the string and file versions share
 * the same rules. The compactor's state and line count carry over between calls.
 */
#include "convert/tkl_compact.h"

void CompactTklByte(TklCompactor &c, uint8_t byte, std::string &out) {
  auto write = [&](uint8_t b) {
    out += static_cast<char>(b);
    ++c.n;
  };
  if (byte == '\n' || byte == '\r') {
    // A CR is written only when the line produced output, so empty lines and CRLF pairs add no
    // blank line. The line end also closes any open string or remark.
    if (c.n > 0) out += '\r';
    c.n = 0;
    c.state = TklState::Code;
    return;
  }
  if (byte == 0x1A) return;  // DOS end-of-file marks inside the text
  switch (c.state) {
    case TklState::Code:
      if (byte == ':')
        c.state = TklState::Comment;
      else if (byte == ' ' || byte == '\t')
        ;
      else {
        write(byte);
        // The opening quote is kept and switches to String, where blanks, TABs and colons are
        // copied unchanged.
        if (byte == '"') c.state = TklState::String;
      }
      break;
    case TklState::String:
      write(byte);
      if (byte == '"') c.state = TklState::Code;
      break;
    case TklState::Comment:
      break;
  }
}

std::string CompactTkl(std::string_view program) {
  TklCompactor c;
  std::string out;
  for (char ch : program) CompactTklByte(c, static_cast<uint8_t>(ch), out);
  return out;
}

bool CompactTklFile(std::FILE *in, std::FILE *out) {
  TklCompactor c;
  std::string produced;
  int ch;
  while ((ch = std::fgetc(in)) != EOF) {
    produced.clear();
    CompactTklByte(c, static_cast<uint8_t>(ch), produced);
    if (!produced.empty() &&
        std::fwrite(produced.data(), 1, produced.size(), out) != produced.size())
      return false;
  }
  return !std::ferror(in);
}

std::optional<uint32_t> ProgramImageBase(int mode) {
  switch (mode) {
    case 0: return 0x814000;  // BCR: sectors 5 and 6, cleared by "Erase TKL program"
    case 1: return 0x210000;  // HHT: sectors 4 to 7
    default: return std::nullopt;
  }
}
