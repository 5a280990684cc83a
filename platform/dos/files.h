// File existence, deletion and the program's own directory. Paths may be in
// DOS or Linux form (dos/paths.h).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// True when a file or directory of that name exists.
bool file_exists(std::string_view path);

// True when a regular file of that name exists and can be opened for reading.
bool file_readable(std::string_view path);

// Deletes a file; true on success.
bool remove_file(std::string_view path);

// The name as it exists on disk: the path itself when it exists, otherwise a
// directory entry whose last component matches case-insensitively (DOS names
// such as "UPLOAD.EXE" find "upload.exe"). Empty when neither exists.
std::optional<std::string> find_file_nocase(std::string_view path);

// Directory of the running program with a trailing '/', in Linux form, of any
// length: from /proc/self/exe, else from argv0 (made absolute against the
// current directory; a bare name is searched in PATH), else "./".
std::string program_directory(const char *argv0);

}  // namespace dos
