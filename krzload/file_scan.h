#pragma once
// What the loader learns from an S2 file before talking to the terminal.
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr char os_file_ident[] = "CBQV####";
inline constexpr char any_os_file_ident[] = "CBQV0000";

struct FileIdentity {
    std::string file_ident;            // at most 8 characters; empty when none was found
    std::uint32_t low_addr = 0xFFFFFFFF;
    std::uint32_t high_addr = 0;
};

// The O/S marker record as upper-case text: count 0x0E, address 0x200000,
// data "KRZ by QVX", checksum.
const std::string& os_marker_record();

// The identification scan, from the current position of `file` on.
FileIdentity identification_scan(std::FILE* file);

// The same scan and the line check below in one reading of the whole file.
FileIdentity identification_scan(std::FILE* file, long& bad_line);

// Line number (from 1) of the first S2 line that is not a complete record
// in hexadecimal, 0 when all are sound. Reads the file from where it is.
long first_bad_s2_line(std::FILE* file);
