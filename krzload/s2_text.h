#pragma once
// Reading S2 text: lines, hexadecimal fields and whole S2 records.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of the file without its line end, hexadecimal letters in upper
// case (lower-case digits mean the same). False at the end of the file.
bool read_s2_line(std::FILE* file, std::string& line);

// Value of two hexadecimal characters at `pos`, or -1 when they are not both
// hexadecimal digits or the text ends before them.
int hex_byte(std::string_view text, std::size_t pos);

// Decodes `count` bytes from `pos`; false when any is not valid hexadecimal.
bool decode_hex(std::string_view text, std::size_t pos, std::size_t count, std::vector<std::uint8_t>& out);

struct S2Record {
    std::uint32_t address = 0;
    int count = 0;                   // address bytes + data bytes + checksum byte
    std::vector<std::uint8_t> bytes; // the 3 address bytes and the data: count - 1 bytes
};

bool is_s2_line(std::string_view line);

// The record of an S2 line; empty when the count is below 4 or the address
// and data are not all there in hexadecimal. The checksum is not looked at.
std::optional<S2Record> parse_s2_record(std::string_view line);

// Hexadecimal text of bytes, upper case.
std::string hex_text(const std::vector<std::uint8_t>& bytes);
