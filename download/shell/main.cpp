// Entry of download: "/D" flag, program directory and file names, the one
// application object, and the start directory restored at exit.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/drive.h"
#include "dos/files.h"
#include "shell/app.h"
#include "shell/globals.h"

// Placeholders for operations of subsystems still being written (weak, so a
// real definition anywhere in the program replaces them).
#if __has_include("shell/pending_operations.cpp")
#define DOWNLOAD_PENDING_OPERATIONS
#include "shell/pending_operations.cpp"
#endif

namespace {

// Only the last argument of exactly two characters counts; "/d" or "/D".
void ScanArguments(int argc, char **argv) {
  DEBUG = 0;
  char *two_chars = nullptr;
  for (int i = 1; i < argc; ++i)
    if (std::strlen(argv[i]) == 2) two_chars = argv[i];
  if (two_chars == nullptr) return;
  for (char *c = two_chars; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  if (std::strcmp(two_chars, "/D") == 0) DEBUG = 1;
}

// program_path and the two file names beside the program. False when the
// directory is too long for the names to be held.
bool SetProgramFiles(const char *argv0) {
  const std::string dir = dos::program_directory(argv0);
  const size_t needed = dir.size() + std::strlen("DOWNLOAD.SET") + 1;
  if (needed > sizeof tempfile_name || needed > sizeof setfile_name) return false;
  std::snprintf(program_path, sizeof program_path, "%s", dir.c_str());
  std::snprintf(tempfile_name, sizeof tempfile_name, "%sDOWNLOAD.TMP", dir.c_str());
  std::snprintf(setfile_name, sizeof setfile_name, "%sDOWNLOAD.SET", dir.c_str());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  ScanArguments(argc, argv);

  const int start_drive = dos::current_drive();
  const std::string start_dir = dos::current_linux_path();

  if (!SetProgramFiles(argc > 0 ? argv[0] : nullptr)) {
    std::fputs("download: the program's directory name is too long\n", stderr);
    return 1;
  }

  auto *app = new TMyApp;
  XLT_Commander = app;
  app->run();
  TObject::destroy(app);
  XLT_Commander = nullptr;

  // Errors are ignored: the directory may be gone by now.
  dos::select_drive(start_drive);
  if (!start_dir.empty() && ::chdir(start_dir.c_str()) != 0) {
  }
  return 0;
}
