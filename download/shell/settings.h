// DOWNLOAD.SET: the persistent settings, read at start and written at exit.
#pragma once

// Every setting except curdir to its default; the baud rate follows the
// family in force before the call (19200 for JVK and MZN), the family
// becomes BCR.
void SetSettingsDefault();

// Reads setfile_name, or falls back to the defaults; then changes to the
// stored working directory. Never shows anything.
void RestoreSettings();

// Writes the ten lines to path through a temporary file in the same
// directory, renamed over the old file only when complete. False (old file
// untouched) when it cannot be written.
bool WriteSettingsFile(const char *path);

// Writes setfile_name; reports "Error while saving settings" on failure.
void SaveSettings();
