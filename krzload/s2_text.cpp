#include "s2_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <string.h>

namespace {

// Passes over the rest of the current line (its line end included) without
// keeping it. fgets finds the line end a buffer at a time; a NUL byte in the
// text does not matter, as only the buffer's last two places are looked at.
void skip_rest_of_line(std::FILE* file) {
    char scratch[1 << 16];
    for (;;) {
        scratch[sizeof scratch - 1] = 1;
        if (!std::fgets(scratch, sizeof scratch, file)) return;
        bool buffer_full = scratch[sizeof scratch - 1] == '\0';
        if (!buffer_full || scratch[sizeof scratch - 2] == '\n') return;
    }
}

// Upper case for 8 characters at once (only a to z change): what the loop
// below changes past the end of a line is not used.
constexpr std::size_t case_piece = 8;
void to_upper_case(char* piece) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    std::uint64_t w;
    std::memcpy(&w, piece, sizeof w);
    std::uint64_t low7 = w & ~high_bits;            // no carry from one byte into the next
    std::uint64_t from_a = low7 + (0x80 - 'a') * ones; // high bit: at least 'a'
    std::uint64_t past_z = low7 + (0x7F - 'z') * ones; // high bit: above 'z'
    std::uint64_t lower = from_a & ~past_z & ~w & high_bits;
    w ^= lower >> 2; // 0x20 in each lower-case letter
    std::memcpy(piece, &w, sizeof w);
}

// Room for a whole record, a CR and the line end: whatever is cut off
// beyond that is no part of any record.
constexpr std::size_t room = max_s2_line + 3;
using LineBuffer = std::array<char, (room + case_piece - 1) / case_piece * case_piece>;

LineBuffer empty_line_buffer() {
    LineBuffer text;
    text.fill('\n');
    return text;
}

} // namespace

bool read_s2_line(std::FILE* file, std::string& line) {
    // fgets ends what it stored with a NUL, and the text may hold NUL bytes
    // of its own. The buffer holds no NUL outside what fgets stored, so the
    // last NUL is where that ends; each call leaves it so again.
    thread_local LineBuffer text = empty_line_buffer();
    if (!std::fgets(text.data(), room, file)) {
        text = empty_line_buffer(); // after a read error its content is not known
        return false;
    }
    std::size_t stored = std::strlen(text.data());
    // Up to a line end, or a full buffer: then there is no NUL of the text's own.
    bool no_nul = (stored > 0 && text[stored - 1] == '\n') || stored == room - 1;
    if (!no_nul) stored = static_cast<std::size_t>(static_cast<const char*>(::memrchr(text.data(), '\0', room)) - text.data());
    std::size_t length = stored;
    if (length > 0 && text[length - 1] == '\n') {
        --length;
    } else if (stored == room - 1) {
        skip_rest_of_line(file);
    }
    for (std::size_t i = 0; i < length; i += case_piece) to_upper_case(text.data() + i);
    // Cut to a record's length first: a CR there ends what is kept as well.
    length = std::min(length, max_s2_line);
    while (length > 0 && text[length - 1] == '\r') --length;
    line.assign(text.data(), length);
    if (no_nul) {
        text[stored] = '\n';
    } else {
        std::memset(text.data(), '\n', stored + 1);
    }
    return true;
}

namespace {

// Value of each character as a hexadecimal digit, -1 for any other.
constexpr auto hex_values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::int8_t>(c - 'a' + 10);
    return table;
}();

} // namespace

int hex_byte(std::string_view text, std::size_t pos) {
    if (pos + 2 > text.size()) return -1;
    int high = hex_values[static_cast<unsigned char>(text[pos])];
    int low = hex_values[static_cast<unsigned char>(text[pos + 1])];
    if (high < 0 || low < 0) return -1;
    return high * 16 + low;
}

bool decode_hex(std::string_view text, std::size_t pos, std::size_t count, std::uint8_t* out) {
    if (pos > text.size() || count > (text.size() - pos) / 2) return false;
    const unsigned char* digits = reinterpret_cast<const unsigned char*>(text.data() + pos);
    int bad = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int high = hex_values[digits[2 * i]];
        int low = hex_values[digits[2 * i + 1]];
        bad |= high | low; // negative once any digit is not one
        out[i] = static_cast<std::uint8_t>(static_cast<unsigned>(high) << 4 | static_cast<unsigned>(low));
    }
    return bad >= 0;
}

bool decode_hex(std::string_view text, std::size_t pos, std::size_t count, std::vector<std::uint8_t>& out) {
    out.resize(count);
    if (decode_hex(text, pos, count, out.data())) return true;
    out.clear();
    return false;
}

bool is_s2_line(std::string_view line) { return line.size() >= 2 && line[0] == 'S' && line[1] == '2'; }

int decode_s2_record(std::string_view line, std::uint32_t& address, std::uint8_t* data) {
    if (!is_s2_line(line)) return -1;
    int count = hex_byte(line, 2);
    if (count < 4) return -1;
    std::uint8_t address_bytes[3];
    if (!decode_hex(line, 4, 3, address_bytes)) return -1;
    if (!decode_hex(line, 10, static_cast<std::size_t>(count - 4), data)) return -1;
    address = std::uint32_t{address_bytes[0]} << 16 | std::uint32_t{address_bytes[1]} << 8 | address_bytes[2];
    return count;
}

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
