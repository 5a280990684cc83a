/*
 * Builders for the loader's tests: S2 record text with its count and checksum, seeded byte
 * patterns, a rewound temporary file holding given text, and an uppercase hex dump.
 */
#pragma once
// Building S2 text for the loader's tests.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The count byte is the data size plus 4, for the three address bytes and the checksum, so it fits
// one byte only for up to 251 data bytes. The address is written high byte first, and the checksum
// is the ones' complement of the low byte of the summed bytes. Example: address 0 with no data
// gives 04 00 00 00, sum 4, checksum FB, so the text is "S204000000FB".
inline std::string s2_line(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size() + 4), static_cast<std::uint8_t>(address >> 16),
                                       static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>(~sum));
    std::string text = "S2";
    char hex[3];
    for (auto b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        text += hex;
    }
    return text;
}

inline std::vector<std::uint8_t> ascii(const std::string& text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> data(n);
    // The pattern is the same for a given seed and differs between seeds; seed 0 gives 00, 25, 4A,
    // ... with each value cut to 8 bits.
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>((seed + i) * 37 + (seed >> 8));
    return data;
}

// A temporary file holding `text`, positioned at its start.
inline std::FILE* text_file(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// Each char is read as unsigned, so bytes above 0x7F print as two digits, such as "FF", with no
// sign extension.
inline std::string hex_of(const std::string& text) {
    std::string out;
    char hex[3];
    for (unsigned char c : text) {
        std::snprintf(hex, sizeof hex, "%02X", c);
        out += hex;
    }
    return out;
}
