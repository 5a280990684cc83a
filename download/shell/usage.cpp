/*
 * Handles the command line's information options before the full screen starts. HandleInfoOptions
 * walks the leading arguments and either prints help or the version and returns an exit status, or
 * returns -1 so that main goes on. PrintUsage and PrintVersion take the stream, so the same text
 * serves stdout for a request and stderr for an error.
 */
#include "shell/usage.h"

#include <cstring>

void PrintUsage(std::FILE *out) {
  std::fputs(
      "Usage: download [/D]\n"
      "       download --help | -h\n"
      "       download --version\n"
      "       download load|version|checksum|reset|time [options] [FILE]\n"
      "       download s2sum FILE\n"
      "\n"
      "download is a full-screen text-mode program that loads firmware, operating\n"
      "systems, TKL applications and data from S2 (Motorola S-record) files into\n"
      "bar code readers (BCR), hand-held terminals (HHT) and JVK and MZN terminals\n"
      "over a serial line. It also maintains those devices, converts TKL programs\n"
      "and data files into S2 files, combines S2 files, edits files, and shows the\n"
      "serial traffic in an RS232 monitor.\n"
      "\n"
      "Options:\n"
      "  /D, /d        show the free memory in the download progress window\n"
      "  -h, --help    show this text and end\n"
      "  --version     show the version line and end\n"
      "\n"
      "Subcommands run one procedure without the full screen, for scripts;\n"
      "\"download load --help\" lists their options.\n"
      "\n"
      "Serial ports:\n"
      "  COM1 ... COM4, when set in the environment, name the device file of\n"
      "  that port (COM1=/dev/ttyUSB0 download); otherwise COMn is /dev/ttyS<n-1>.\n"
      "  The port, its line settings and the device family are chosen under\n"
      "  Settings and kept for the next start.\n"
      "\n"
      "Files:\n"
      "  DOWNLOAD.SET  the settings, read at start and written at exit, in the\n"
      "                directory of the program file (not the current directory)\n"
      "  DOWNLOAD.TMP  the converters' work file, in the same directory\n"
      "  Your own files (S2 files, TKL programs and data, converted and combined\n"
      "  output) are read and written where you pick them in the file dialogs,\n"
      "  starting in the working directory (Settings > Change dir., kept for the\n"
      "  next start). Linux paths are shown as drive C: (C:\\WORK is /WORK).\n"
      "\n"
      "Keys:\n"
      "  Alt-X         leave the program (from the main menus)\n"
      "  F10           go to the menu bar\n"
      "  Alt-letter    open the menu with that highlighted letter: Alt-C Commands,\n"
      "                Alt-U Utilities, Alt-S Settings, Alt-A About\n",
      out);
}

void PrintVersion(std::FILE *out) { std::fprintf(out, "download Version %s\n", kProgramVersion); }

// Only arguments before the first word are examined. For example, "download /D --version" skips /D
// and prints the version with status 0. "download load -x" stops at "load" and returns -1, leaving
// -x to the subcommand. "download -x" reports the unknown option and returns 2.
int HandleInfoOptions(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (arg[0] == '/') continue;  // DOS-style switches
    if (arg[0] != '-') break;     // the first word ends the options
    if (std::strcmp(arg, "--") == 0) break;
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      PrintUsage(stdout);
      // The status is 1 when the flush fails, for example on a closed or full stdout, so a script
      // sees that the text did not arrive.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(arg, "--version") == 0) {
      PrintVersion(stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "download: unknown option '%s'\n", arg);
    PrintUsage(stderr);
    return 2;
  }
  return -1;
}
