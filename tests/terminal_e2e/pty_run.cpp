/*
 * Runs the program once on a fresh 80 x 25 pseudo-terminal, with its standard error on a pipe, and
 * records what it did. RunOnPty copies the binary into a scratch directory. It builds the
 * environment from the runner's own, then COM1 set to a fake port, then the caller's pairs, and
 * spawns the program there. It then polls the terminal and the pipe until the process is reaped or
 * the deadline passes. Drain empties a descriptor without blocking, and SameTermios compares modes
 * from before and after the run. An inotify watch on the port reports whether it was opened, and
 * DOWNLOAD.SET's presence reports whether settings were written.
 */
#include "pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "support/fake_com_port.h"
#include "support/scratch_files.h"

extern char **environ;
namespace fs = std::filesystem;

namespace terminal_e2e {
namespace {

// Reads only while a zero-timeout poll reports POLLIN, so it never blocks; it stops at the first
// empty, failed or end-of-file read.
void Drain(int fd, std::string &into) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<size_t>(n));
  }
}

// Compares the four flag words and the control characters; line speeds and any other termios
// fields are not compared.
bool SameTermios(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

PtyRunResult RunOnPty(const std::vector<std::string> &args,
                      const std::vector<std::pair<std::string, std::string>> &env, int timeout_ms,
                      const char *hang_up_after) {
  PtyRunResult result;
  test_support::ScratchDir dir("pty_run_");
  test_support::FakeComPort com;
  const fs::path program = dir.path() / "download";
  fs::copy_file(DOWNLOAD_BIN, program);

  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return result;
  // Only the runner holds the terminal's far side, so closing it is a hang-up.
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  // Taken from the slave before the program starts, so the final comparison shows whether the
  // program left the modes as it found them.
  termios before{};
  ::tcgetattr(slave, &before);
  int errpipe[2];
  // O_CLOEXEC keeps both ends out of the child except the copy made on descriptor 2.
  if (::pipe2(errpipe, O_CLOEXEC) != 0) return result;
  // Non-blocking, so the read at the end returns at once with -1 when no open event was queued.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::inotify_add_watch(watch, com.path().c_str(), IN_OPEN);

  // A map lets later assignments replace earlier ones: the inherited environment, then COM1, then
  // the caller's pairs, so a caller's COM1 wins.
  std::map<std::string, std::string> vars;
  for (char **e = environ; *e != nullptr; ++e) {
    std::string s = *e;
    const auto eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  vars["COM1"] = com.path();
  for (const auto &[name, value] : env) vars[name] = value;
  // The strings must stay alive and unmoved while envp points into them; every push_back happens
  // before any pointer is taken.
  std::vector<std::string> env_strings;
  for (const auto &[name, value] : vars) env_strings.push_back(name + "=" + value);
  std::vector<char *> envp;
  for (auto &s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = {program.string()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 0 and 1 go to the terminal and 2 to the pipe, which keeps screen output and error
  // text apart in the result.
  posix_spawn_file_actions_adddup2(&actions, slave, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_adddup2(&actions, errpipe[1], 2);
  // The child starts inside the scratch directory, which is where the DOWNLOAD.SET check later
  // looks.
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(errpipe[1]);
  // On any early return the result keeps its defaults: status -1 and every flag false.
  if (rc != 0) return result;

  std::string raw;
  termios after_hang_up = before;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  rusage usage{};
  while (!ended) {
    if (master >= 0) Drain(master, raw);
    Drain(errpipe[0], result.err);
    // Hangs up once the text has shown. The modes are read first because the slave is gone
    // afterwards. Setting both descriptors to -1 makes this happen only once, and the later steps
    // skip them.
    if (hang_up_after != nullptr && master >= 0 && raw.find(hang_up_after) != std::string::npos) {
      ::tcgetattr(slave, &after_hang_up);
      ::close(master);
      ::close(slave);
      master = slave = -1;
    }
    // Reaps without blocking; usage is filled only when the child is actually reaped.
    if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
      ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    // poll ignores entries whose descriptor is negative, so after a hang-up only the pipe is
    // watched.
    pollfd p[2] = {{master, POLLIN, 0}, {errpipe[0], POLLIN, 0}};  // a closed side (-1) is passed over
    ::poll(p, 2, 20);
  }
  // On timeout the child is killed and reaped with a blocking wait so usage is still filled;
  // status stays -1. A death by signal also leaves -1.
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::wait4(pid, &status, 0, &usage);
  } else {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // User plus system time, for example 0.3 s and 0.2 s giving 0.5.
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // Picks up anything written between the last poll and the exit.
  if (master >= 0) Drain(master, raw);
  Drain(errpipe[0], result.err);
  // The terminal's output processing turns "\n" into "\r\n"; dropping '\r' lets tests compare
  // against plain "\n" text.
  for (char c : raw)
    if (c != '\r') result.terminal += c;
  // After a hang-up the slave is closed, so the copy saved just before closing stands in for a
  // final read.
  termios after = after_hang_up;
  if (slave >= 0) ::tcgetattr(slave, &after);
  result.termios_kept = SameTermios(before, after);
  char events[4096];
  // Any queued IN_OPEN event on the port path counts as opened.
  result.port_opened = ::read(watch, events, sizeof events) > 0;
  result.settings_written = fs::exists(dir.path() / "DOWNLOAD.SET");
  ::close(watch);
  ::close(errpipe[0]);
  if (master >= 0) ::close(master);
  if (slave >= 0) ::close(slave);
  return result;
}

}  // namespace terminal_e2e
