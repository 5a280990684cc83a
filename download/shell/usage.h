// The command line's own help: the usage text, the version line, and the
// options that print one of them instead of starting the full screen.
#pragma once
#include <cstdio>

inline constexpr const char *kProgramVersion = "WQRV0412";

// The usage text (what the program is, its switches, ports, files, keys).
// Further command forms add their own paragraphs after this one.
void PrintUsage(std::FILE *out);
// "download Version WQRV0412" and a line end.
void PrintVersion(std::FILE *out);

// Looks at the options before anything else happens: -h/--help prints the
// usage on stdout, --version the version line (exit status 0); any other
// argument beginning with '-' prints the usage on stderr (status 2). The
// DOS-style switches (/D, /d) are skipped; the first word that is not an
// option (or "--") ends the look, and the rest is left to the rest of main.
// Returns -1 when the program goes on.
int HandleInfoOptions(int argc, char **argv);
