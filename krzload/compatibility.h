#pragma once
// Whether a file may go into the terminal that answered.
#include <cstdint>
#include <string>
#include <string_view>

// First 8 characters of a 4820's answer with single blanks dropped; shorter
// when the answer ends first.
std::string rom_version_4820(std::string_view answer);
// First 8 characters of a 5820's answer (fewer when it is shorter).
std::string os_version_5820(std::string_view answer);

// The decimal number at the start of `text` from its 5th character on
// (blanks, a sign, digits; 0 when there are none), as a 16-bit value.
std::int16_t version_number(std::string_view text);

enum class Verdict {
    accepted,
    accepted_clear_os,       // O/S file on a 5820 that has an O/S: clear it first
    not_compatible_with_rom, // 4820
    os_not_loaded,           // 5820 without O/S, application file
    not_compatible_with_os,  // 5820, first three characters differ
    needs_higher_os,         // 5820, version too low
};

Verdict check_4820(const std::string& file_ident, const std::string& term_rom_version);
Verdict check_5820(const std::string& file_ident, const std::string& term_os_version);
