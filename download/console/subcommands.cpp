/*
 * Runs one parsed command line without the full-screen interface. RunSubcommand prints help or
 * usage and hands several ports to RunManyPorts. Otherwise RunOnePort reads DOWNLOAD.SET, lets the
 * line override family, rate and port in the shared settings, and runs the chosen device procedure
 * through a ConsoleFace, whose Status becomes the exit status. s2sum skips the settings and the
 * port and only reads the file.
 */
#include "console/subcommands.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console_face.h"
#include "dos/drive.h"
#include "dos/safe_files.h"
#include "link/device_link.h"
#include "link/maintenance.h"
#include "loader/download_steps.h"
#include "loader/s2_image.h"
#include "shell/face.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tv/consts.h"

namespace {

volatile sig_atomic_t stderr_is_terminal = 0;

// Stopped from outside: the port is closed (and its lock released) by the
// system as the process ends. On a terminal the progress line is ended first.
extern "C" void StopOnSignal(int signo) {
  static const char kText[] = "\ndownload: stopped by a signal\n";
  const int skip = stderr_is_terminal ? 0 : 1;
  // The handler uses only write and _exit, both usable in a handler. Without a terminal the
  // leading newline is skipped, and the length excludes the terminating zero.
  ssize_t ignored = ::write(STDERR_FILENO, kText + skip, sizeof kText - 1 - skip);
  (void)ignored;
  ::_exit(128 + signo);
}

void StopOnSignals() {
  stderr_is_terminal = ::isatty(STDERR_FILENO) == 1;
  struct sigaction action {};
  action.sa_handler = StopOnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

ConsoleSettings SettingsOf(const CommandLine &line) {
  return ConsoleSettings{::isatty(STDERR_FILENO) == 1, line.quiet, line.yes};
}

// The offline checksum of an S2 file: "%04X", the lowest and the end address.
int S2Sum(const CommandLine &line) {
  ConsoleFace face(SettingsOf(line), stdout, stderr);
  SetUserFace(&face);
  std::string error;
  dos::Stream file = dos::open_regular_file(line.file, error);
  int status = kExitFailed;
  if (!file) {
    std::fprintf(stderr, "download: %s: %s\n", line.file.c_str(), error.c_str());
  } else {
    MemoryImage image;
    uint32_t size = 0, lowest = 0, end = 0;
    if (ConvS2_ToBin(file.get(), image, size, lowest, end) == 0) {
      // The checksum is printed as at least four hex digits and the two addresses as at least six,
      // on one stdout line.
      std::printf("%04X %06lX %06lX\n", static_cast<unsigned>(GetExtChecksum(image, size)),
                  static_cast<unsigned long>(lowest), static_cast<unsigned long>(end));
      status = std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
  }
  SetUserFace(nullptr);
  return status;
}

// JVK and MZN default to 19200, every other family to 9600.
int32_t FamilyRate(int16_t mode) { return mode == JVK || mode == MZN ? 19200 : 9600; }

void RunProcedure(const std::string &sub) {
  if (sub == "load") DownloadChosenFile();
  else if (sub == "version") ShowSoftVer();
  else if (sub == "checksum") ShowChecksum();
  else if (sub == "reset") ResetDevice();
  else if (sub == "time") SendTimeCommand();
}

}  // namespace

int RunOnePort(const CommandLine &line, const char *argv0) {
  if (line.subcommand == "s2sum") return S2Sum(line);
  StopOnSignals();

  // DOWNLOAD.SET gives what the line leaves open. It is read, never written,
  // and its working directory does not replace the caller's.
  const std::string start_dir = dos::current_linux_path();
  if (!SetProgramFiles(argv0)) {
    std::fputs("download: the program's directory name is too long\n", stderr);
    return kExitFailed;
  }
  RestoreSettings();
  // Returning to the caller's directory makes relative paths given on the line resolve from where
  // the command was started.
  if (!start_dir.empty() && ::chdir(start_dir.c_str()) != 0) {
    std::fprintf(stderr, "download: cannot return to %s\n", start_dir.c_str());
    return kExitFailed;
  }
  // Line options override the settings just read. The rate follows the final family unless --baud
  // is given, so "--family jvk" alone gives 19200 whatever rate DOWNLOAD.SET held.
  if (line.family) download_mode = *line.family;
  baudrate = line.baud ? *line.baud : FamilyRate(download_mode);
  if (!line.ports.empty()) {
    // Only the first port is used; RunSubcommand hands more than one to RunManyPorts.
    const PortChoice &p = line.ports.front();
    if (p.index >= 0) {
      port_number = static_cast<int16_t>(p.index);
    } else {
      // A path needs no COMn variable of the caller's: COM1 names it here
      // (and for upload.exe, which is given /p1).
      port_number = 0;
      ::setenv("COM1", p.path.c_str(), 1);
    }
  }
  timeout = 5000;
  if (line.subcommand == "load") std::snprintf(filename, sizeof filename, "%s", line.file.c_str());

  ConsoleFace face(SettingsOf(line), stdout, stderr);
  SetUserFace(&face);
  int status = kExitFailed;
  if (OpenPort() == 0) {
    RunProcedure(line.subcommand);
    // When OpenPort fails the status stays 1; ClosePort still runs either way.
    status = face.Status();
  }
  ClosePort();
  SetUserFace(nullptr);
  std::fflush(stdout);
  return status;
}

int RunSubcommand(int argc, char **argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.outcome) {
    case CommandLine::Outcome::Help:
      std::fputs(UsageText(), stdout);
      // Help is a success unless stdout cannot be flushed.
      return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    case CommandLine::Outcome::Usage:
      std::fprintf(stderr, "download: %s\n%s", line.error.c_str(), UsageText());
      return kExitUsage;
    case CommandLine::Outcome::Run: break;
  }
  const char *argv0 = argc > 0 ? argv[0] : nullptr;
  if (line.ports.size() > 1) return RunManyPorts(line, argv0);
  return RunOnePort(line, argv0);
}
