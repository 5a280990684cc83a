#pragma once
// Reading S2 text: lines, hexadecimal fields and whole S2 records.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest S2 record line: type, count 0xFF and its 255 bytes in hex.
inline constexpr std::size_t max_s2_line = 4 + 2 * 255;

// One line of the file without its line end, hexadecimal letters in upper
// case (lower-case digits mean the same). False at the end of the file.
bool read_s2_line(std::FILE* file, std::string& line);

// Value of two hexadecimal characters at `pos`, or -1 when they are not both
// hexadecimal digits or the text ends before them.
int hex_byte(std::string_view text, std::size_t pos);

// Decodes `count` bytes from `pos`; false when any is not valid hexadecimal
// or the text ends first.
bool decode_hex(std::string_view text, std::size_t pos, std::size_t count, std::vector<std::uint8_t>& out);
// The same into `out`, which holds at least `count` bytes.
bool decode_hex(std::string_view text, std::size_t pos, std::size_t count, std::uint8_t* out);

struct S2Record {
    std::uint32_t address = 0;
    int count = 0;                   // address bytes + data bytes + checksum byte
    std::vector<std::uint8_t> bytes; // the 3 address bytes and the data: count - 1 bytes
};

bool is_s2_line(std::string_view line);

// The record of an S2 line; empty when the count is below 4 or the address
// and data are not all there in hexadecimal. The checksum is not looked at.
std::optional<S2Record> parse_s2_record(std::string_view line);

inline constexpr std::size_t max_s2_data = 255 - 4;

// The same without allocating: the address, and the count - 4 data bytes
// decoded into `data` (room for max_s2_data). Returns the count, or -1 when
// parse_s2_record would give nothing.
int decode_s2_record(std::string_view line, std::uint32_t& address, std::uint8_t* data);

// Hexadecimal text of bytes, upper case.
std::string hex_text(const std::vector<std::uint8_t>& bytes);
