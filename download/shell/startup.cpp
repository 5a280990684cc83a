#include "shell/startup.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/files.h"
#include "shell/globals.h"

void ScanArguments(int argc, char **argv) {
  DEBUG = 0;
  char *two_chars = nullptr;
  for (int i = 1; i < argc; ++i)
    if (std::strlen(argv[i]) == 2) two_chars = argv[i];
  if (two_chars == nullptr) return;
  for (char *c = two_chars; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  if (std::strcmp(two_chars, "/D") == 0) DEBUG = 1;
}

bool SetProgramDirectory(const std::string &dir) {
  const size_t needed = dir.size() + std::strlen("DOWNLOAD.SET") + 1;
  if (needed > sizeof tempfile_name || needed > sizeof setfile_name || dir.size() >= sizeof program_path)
    return false;
  std::snprintf(program_path, sizeof program_path, "%s", dir.c_str());
  std::snprintf(tempfile_name, sizeof tempfile_name, "%sDOWNLOAD.TMP", dir.c_str());
  std::snprintf(setfile_name, sizeof setfile_name, "%sDOWNLOAD.SET", dir.c_str());
  return true;
}

bool SetProgramFiles(const char *argv0) {
  // The program file is not DOWNLOAD.EXE here, so its directory comes from
  // the system (or argv0), never from cutting a fixed name length off.
  return SetProgramDirectory(dos::program_directory(argv0));
}
