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

FileIdentity identification_scan(std::FILE* file) {
    FileIdentity id;
    std::string line;
    while (read_s2_line(file, line)) {
        if (starts_with_at(line, 0, any_os_header)) id.file_ident = any_os_file_ident;
        if (!is_s2_line(line)) continue;
        int count = hex_byte(line, 2);
        std::vector<std::uint8_t> address_bytes;
        if (count < 0 || !decode_hex(line, 4, 3, address_bytes)) continue;
        std::uint32_t address = (std::uint32_t{address_bytes[0]} << 16) | (address_bytes[1] << 8) | address_bytes[2];
        if (address < scan_low_limit || address > scan_high_limit) continue;
        if (address + count > id.high_addr) id.high_addr = address + count;
        if (address < id.low_addr) id.low_addr = address;

        if (id.file_ident.empty() && starts_with_at(line, 4, application_header)) {
            std::string next;
            if (read_s2_line(file, next)) id.file_ident = ident_after_semicolon(next);
            continue;
        }
        if (id.file_ident.empty() && starts_with_at(line, 0, os_marker_record())) id.file_ident = os_file_ident;
        if (id.file_ident.empty() && starts_with_at(line, 4, ident_record_address)) {
            std::string ident = ident_after_semicolon(line);
            if (!ident.empty()) {
                id.file_ident = ident;
                break;
            }
        }
    }
    return id;
}

long first_bad_s2_line(std::FILE* file) {
    std::string line;
    long number = 0;
    while (read_s2_line(file, line)) {
        ++number;
        if (is_s2_line(line) && !parse_s2_record(line)) return number;
    }
    return 0;
}
