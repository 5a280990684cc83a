#pragma once
// The S2 file, opened and looked at whole before the port is touched: a file
// that cannot be read, holds a damaged record or has nothing for the
// terminal's flash is refused while nothing has been sent.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dos/safe_files.h"
#include "file_scan.h"

struct S2File {
    std::unique_ptr<char[]> buffer; // the file's read buffer: keep it until the file is closed
    dos::Stream file;               // at its start
    FileIdentity identity;
};

// Prints why the file is refused and returns nothing, or the open file.
std::optional<S2File> open_s2_file(const std::string& name);

// Whether a range of record addresses holds anything.
inline bool range_has_records(std::uint32_t low_addr, std::uint32_t high_addr) { return low_addr <= high_addr; }

// The refusal of a file without an S2 record for the terminal's flash.
void complain_nothing_to_load(const std::string& name);
