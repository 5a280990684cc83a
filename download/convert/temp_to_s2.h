// The last steps both converters share: the finished work file (DOWNLOAD.TMP)
// becomes the S2 output, the user is told, the work file goes.
#pragma once
#include <cstdint>
#include <string>

// The device's addresses are 24 bits wide: an image must end at or below this.
inline constexpr uint32_t kS2AddressLimit = 0x1000000;

enum class TempToS2 { Done, CreateFailed, Failed };

// Reopens the work file (reopen_error is shown when that fails) and refuses
// an image that would pass the 24-bit addresses from base ("Program too
// large for the device") before anything is written. Then creates the
// output (CreateFailed, no box, when it cannot be), writes the work file
// into it as S2 records from base, shows "Conversion ready." and deletes the
// work file. The work file stays after any failure.
TempToS2 WriteTempFileAsS2(const std::string &output, uint32_t base, const char *reopen_error);
