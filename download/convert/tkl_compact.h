// Compaction of a TKL program before it goes into flash: outside strings blanks
// and TABs vanish and a colon starts a remark to the end of the line; lines left
// empty vanish; every kept line ends with one CR.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

enum class TklState { Code, String, Comment };

struct TklCompactor {
  TklState state = TklState::Code;
  unsigned n = 0;  // characters written on the current output line
};

// Feeds one input byte; appends what it produces to out.
void CompactTklByte(TklCompactor &c, uint8_t byte, std::string &out);

std::string CompactTkl(std::string_view program);

// Compacts the whole of in into out. False on a read or write error.
bool CompactTklFile(std::FILE *in, std::FILE *out);

// Base flash address of the program image for a device family; nullopt for the
// families whose programs are only checked (JVK, MZN).
std::optional<uint32_t> ProgramImageBase(int mode);
