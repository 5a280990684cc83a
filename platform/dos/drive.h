// Current drive and directory in DOS terms over the single-drive mapping of
// dos/paths.h. Every path argument may be in DOS or Linux form.
#pragma once
#include <string>
#include <string_view>

namespace dos {

// Current drive, DOS numbering (A: = 1): always kDriveC.
int current_drive();

// Selects a drive (A: = 1). Only C: exists; returns true when drive is C:,
// false (and nothing changes) otherwise.
bool select_drive(int drive);

// Current directory of the current drive without the drive: "\" at the root,
// otherwise "\WORK\SUB" (no trailing backslash). Empty when it cannot be read
// (the directory was removed under us).
std::string current_directory();

// Current drive and directory: "C:\WORK\SUB", or "C:\" at the root.
std::string current_dos_path();

// Current directory as a Linux path ("/work/sub").
std::string current_linux_path();

// Changes the current directory; "C:\WORK", "\WORK", "..", "/work" all work.
// Returns true on success. A drive other than C: fails.
bool change_directory(std::string_view path);

}  // namespace dos
