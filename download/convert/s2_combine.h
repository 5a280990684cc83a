// Copy rules of "Combine S2 files": the S2 records of an input are copied as text,
// other record types skipped, 0xFF or Ctrl-Z at a line start ends the input.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// Longest piece one read takes; a longer line is read in pieces.
inline constexpr std::size_t kCombineLineMax = 79;

// Reads the next piece of a line: up to 79 bytes, stopping after a LF (which is
// kept, as is a CR). False at the end of the input with nothing read.
bool ReadCombineLine(std::FILE *in, std::string &line);

enum class CombineLineAction { EndOfInput, Copy, Skip, Invalid };
CombineLineAction ClassifyCombineLine(std::string_view line);

enum class CombineResult { Ok, InvalidRecord, ReadError, WriteError };

// Copies the S2 lines of in to out, unchanged, line ends included.
CombineResult CopyS2Lines(std::FILE *in, std::FILE *out);
