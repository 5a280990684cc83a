// The last steps both converters share: the finished work file (DOWNLOAD.TMP)
// becomes the S2 output, the user is told, the work file goes.
#pragma once
#include <cstdint>

#include "convert/owned_file.h"

// Reopens the work file (reopen_error is shown when that fails), writes it to
// out as S2 records from base, closes both, shows "Conversion ready." and
// deletes the work file. The work file stays after any failure.
void WriteTempFileAsS2(OwnedFile out, uint32_t base, const char *reopen_error);
