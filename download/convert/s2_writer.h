// The one S2 record writer of the converters: header record, S2 data records of at
// most 18 bytes, upper-case hex, standard checksum, LF line ends, no end record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// S0 record, data "HDR"; every file the converters write starts with it.
inline constexpr char kS2Header[] = "S00600004844521B";
inline constexpr std::size_t kS2MaxDataBytes = 18;

// One S2 record line, LF included. data holds 1 to 18 bytes.
std::string FormatS2Record(uint32_t address, std::span<const uint8_t> data);

// Writes the header line (with its LF). False when the write fails.
bool WriteS2Header(std::FILE *out);

// Writes the header, then the whole of `in` from its current position as S2
// records from `base` on, 18 bytes a record, the last one carrying the rest.
// False when reading or writing fails.
bool WriteS2Image(std::FILE *in, std::FILE *out, uint32_t base);
