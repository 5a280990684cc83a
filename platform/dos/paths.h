// The single-drive view of the Linux tree: the whole file system is drive C:,
// so "C:\WORK\A.S2" is "/WORK/A.S2". Both directions are plain text mappings;
// letter case is kept (Linux names are case-sensitive).
#pragma once
#include <string>
#include <string_view>

namespace dos {

// The one drive there is: C: (DOS numbering, A: = 1).
inline constexpr int kDriveC = 3;

// True when the text starts with a drive letter and a colon ("C:", "c:\x").
bool has_drive_prefix(std::string_view path);

// DOS or Linux form to a Linux path. "C:\WORK" and "c:\WORK" give "/WORK",
// "\WORK" gives "/WORK", "C:WORK" and "WORK\A" stay relative ("WORK", "WORK/A").
// A Linux path passes through unchanged, except that a backslash always counts
// as a separator. A drive other than C: has no Linux counterpart: the result
// is then empty.
std::string to_linux_path(std::string_view path);

// Linux path to the DOS form: an absolute path gets "C:" in front, "/" becomes
// "\" ("/WORK/A.S2" gives "C:\WORK\A.S2", "/" gives "C:\"); a relative path
// only has its separators turned.
std::string to_dos_path(std::string_view linux_path);

}  // namespace dos
