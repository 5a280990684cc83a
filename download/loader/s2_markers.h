// Marker records inside JVK and MZN S2 files: the O/S marker and the
// APPLICATION record that names the O/S an application needs.
#pragma once
#include <cstdio>
#include <string>

// The S2 record at 0x300000 holding the text "MZN by QVX"; a file with a line
// beginning with it is an MZN O/S file.
inline constexpr char kMznOsMarker[] = "S20E3000004D5A4E20627920515658B2";

// 1 when the open file holds the MZN O/S marker record, 0 not; rewinds the file.
int CheckForMznOS(std::FILE *file);

// Reads the APPLICATION record: the text "APPLICATION<version>;<O/S requirement>"
// spread over the data of the line at address 030000 (or 310000) and the line
// after it. 1 found (version and requirement set), 0 not.
int get_jvk_mzn_compat(std::FILE *file, std::string &app_version, std::string &os_requirement);

// Whether an O/S version line of the device ("Z1", first line) satisfies the
// requirement: 0 yes, 1 the O/S family differs, 2 the O/S version is too low.
int CompareOsVersion(const std::string &version_line, const std::string &os_requirement);
