#include "file_scan.h"

#include <string_view>
#include <vector>

#include "s2_text.h"

namespace {

constexpr std::string_view any_os_header = "S006000043415124";
constexpr std::string_view application_header = "2100004150504C49434154494F4E";
constexpr std::string_view ident_record_address = "200034";
constexpr std::uint32_t scan_low_limit = 0x200000;
constexpr std::uint32_t scan_high_limit = 0x280000;

bool starts_with_at(std::string_view line, std::size_t pos, std::string_view text) {
    return line.size() >= pos + text.size() && line.substr(pos, text.size()) == text;
}

// The 8 characters encoded by the 16 hexadecimal digits after the first
// "3B" in the line; empty when there is no "3B" or the digits are missing.
std::string ident_after_semicolon(std::string_view line) {
    std::size_t at = line.find("3B");
    if (at == std::string_view::npos) return {};
    std::vector<std::uint8_t> bytes;
    if (!decode_hex(line, at + 2, 8, bytes)) return {};
    std::string ident;
    for (std::uint8_t b : bytes) {
        if (b == 0) break; // the identifier is a C string in the file's world
        ident.push_back(static_cast<char>(b));
    }
    return ident;
}

} // namespace

const std::string& os_marker_record() {
    static const std::string text = [] {
        std::vector<std::uint8_t> bytes = {0x0E, 0x20, 0x00, 0x00, 'K', 'R', 'Z', ' ', 'b', 'y', ' ', 'Q', 'V', 'X'};
        unsigned sum = 0;
        for (std::uint8_t b : bytes) sum += b;
        bytes.push_back(static_cast<std::uint8_t>(~sum & 0xFF));
        return "S2" + hex_text(bytes);
    }();
    return text;
}

namespace {

// The identification scan, one line at a time.
struct Scan {
    FileIdentity id;
    bool ident_line_next = false; // the line after the application header
    bool done = false;            // the record at 0x200034 ended it

    void take(std::string_view line) {
        if (ident_line_next) { // it takes no further part in the scan
            ident_line_next = false;
            id.file_ident = ident_after_semicolon(line);
            return;
        }
        if (starts_with_at(line, 0, any_os_header)) id.file_ident = any_os_file_ident;
        if (!is_s2_line(line)) return;
        int count = hex_byte(line, 2);
        std::uint8_t address_bytes[3];
        if (count < 0 || !decode_hex(line, 4, 3, address_bytes)) return;
        std::uint32_t address = (std::uint32_t{address_bytes[0]} << 16) | (address_bytes[1] << 8) | address_bytes[2];
        if (address < scan_low_limit || address > scan_high_limit) return;
        if (address + count > id.high_addr) id.high_addr = address + count;
        if (address < id.low_addr) id.low_addr = address;

        if (id.file_ident.empty() && starts_with_at(line, 4, application_header)) {
            ident_line_next = true;
            return;
        }
        if (id.file_ident.empty() && starts_with_at(line, 0, os_marker_record())) id.file_ident = os_file_ident;
        if (id.file_ident.empty() && starts_with_at(line, 4, ident_record_address)) {
            // This record names the file, even when what it names is empty:
            // nothing after it may name it again or widen the range.
            id.file_ident = ident_after_semicolon(line);
            done = true;
        }
    }
};

bool is_bad_s2_line(std::string_view line) {
    std::uint8_t data[max_s2_data];
    std::uint32_t address;
    return is_s2_line(line) && decode_s2_record(line, address, data) < 0;
}

} // namespace

FileIdentity identification_scan(std::FILE* file) {
    Scan scan;
    std::string line;
    while (!scan.done && read_s2_line(file, line)) scan.take(line);
    return scan.id;
}

FileIdentity identification_scan(std::FILE* file, long& bad_line) {
    Scan scan;
    std::string line;
    long number = 0;
    bad_line = 0;
    while (read_s2_line(file, line)) {
        ++number;
        if (!bad_line && is_bad_s2_line(line)) bad_line = number;
        if (!scan.done) scan.take(line);
    }
    return scan.id;
}

long first_bad_s2_line(std::FILE* file) {
    std::string line;
    long number = 0;
    while (read_s2_line(file, line)) {
        ++number;
        if (is_bad_s2_line(line)) return number;
    }
    return 0;
}
