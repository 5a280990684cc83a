/*
 * Decides from the terminal's answer to the version query whether an S2 file's identity may be
 * loaded. Answers are first cut at their first NUL and trimmed to 8 characters: with single blanks
 * dropped for the 4820, as sent for the 5820. The check functions compare the first three
 * characters as a family. The 5820 also compares a decimal version read from the fifth character
 * on, and decides whether its O/S must be cleared or is missing.
 */
#include "compatibility.h"

#include "file_scan.h"

namespace {
constexpr std::size_t version_length = 8;

// Answers end at a NUL as the C strings they are on the terminal.
std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

bool same_family(std::string_view a, std::string_view b) { return a.substr(0, 3) == b.substr(0, 3); }
} // namespace

std::string rom_version_4820(std::string_view answer) {
    answer = up_to_nul(answer);
    std::string version;
    std::size_t skipped = 0;
    for (std::size_t position = 0; position < version_length; ++position) {
        // Only one blank is skipped per position, so a double blank leaves its second blank in.
        // "AB CD" gives "ABCD", and "AB  CD" gives "AB CD".
        if (position + skipped < answer.size() && answer[position + skipped] == ' ') ++skipped;
        if (position + skipped >= answer.size()) break;
        version.push_back(answer[position + skipped]);
    }
    return version;
}

std::string os_version_5820(std::string_view answer) {
    return std::string(up_to_nul(answer).substr(0, version_length));
}

// For "XYZ 0012" the scan starts at index 4 and yields 12. Text of four characters or fewer gives
// 0. Digits past 65535 wrap, as the comparison uses a 16-bit value.
std::int16_t version_number(std::string_view text) {
    if (text.size() <= 4) return 0;
    std::size_t i = 4;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint16_t value = 0; // wraps as the 16-bit integer it is compared as
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = static_cast<std::uint16_t>(value * 10 + (text[i++] - '0'));
    }
    if (negative) value = static_cast<std::uint16_t>(-value);
    return static_cast<std::int16_t>(value);
}

Verdict check_4820(const std::string& file_ident, const std::string& term_rom_version) {
    // A file without an identity is accepted on any 4820.
    if (!file_ident.empty() && !same_family(file_ident, term_rom_version)) return Verdict::not_compatible_with_rom;
    return Verdict::accepted;
}

Verdict check_5820(const std::string& file_ident, const std::string& term_os_version) {
    // A version whose second character is 'A' takes only the O/S file. Any other file gets
    // os_not_loaded before family or version are looked at.
    if (term_os_version.size() >= 2 && term_os_version[1] == 'A') {
        return file_ident == os_file_ident ? Verdict::accepted : Verdict::os_not_loaded;
    }
    if (!same_family(file_ident, term_os_version)) return Verdict::not_compatible_with_os;
    if (version_number(term_os_version) < version_number(file_ident)) return Verdict::needs_higher_os;
    return file_ident == os_file_ident ? Verdict::accepted_clear_os : Verdict::accepted;
}
