#include "s2_text.h"

#include <cctype>

bool read_s2_line(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace

int hex_byte(std::string_view text, std::size_t pos) {
    if (pos + 2 > text.size()) return -1;
    int high = hex_digit(text[pos]);
    int low = hex_digit(text[pos + 1]);
    if (high < 0 || low < 0) return -1;
    return high * 16 + low;
}

bool decode_hex(std::string_view text, std::size_t pos, std::size_t count, std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        int value = hex_byte(text, pos + 2 * i);
        if (value < 0) return false;
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

bool is_s2_line(std::string_view line) { return line.size() >= 2 && line[0] == 'S' && line[1] == '2'; }

std::optional<S2Record> parse_s2_record(std::string_view line) {
    if (!is_s2_line(line)) return std::nullopt;
    int count = hex_byte(line, 2);
    if (count < 4) return std::nullopt;
    S2Record record;
    record.count = count;
    if (!decode_hex(line, 4, static_cast<std::size_t>(count - 1), record.bytes)) return std::nullopt;
    record.address = (std::uint32_t{record.bytes[0]} << 16) | (std::uint32_t{record.bytes[1]} << 8) | record.bytes[2];
    return record;
}

std::string hex_text(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}
