// What main derives before the application starts.
#pragma once
#include <string>

// Sets DEBUG from the arguments after the program name: only the last
// argument of exactly two characters counts (upper-cased in place), and it
// must be "/D".
void ScanArguments(int argc, char **argv);

// Sets program_path (the program's directory, trailing '/') and
// tempfile_name, setfile_name beside it. False when the directory is too
// long for the names to be held; nothing is set then.
bool SetProgramFiles(const char *argv0);

// The same for a given directory (with its trailing '/').
bool SetProgramDirectory(const std::string &dir);
