#include "dos/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "dos/paths.h"

extern char **environ;

namespace dos {

namespace {

int spawn_and_wait(std::string_view program, const std::vector<std::string> &args, bool use_path) {
  std::string file = to_linux_path(program);
  if (file.empty()) return kNotStarted;
  // A bare name means the current directory, as DOS would look first.
  if (!use_path && file.find('/') == std::string::npos) file = "./" + file;

  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(file);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char *> argv;
  argv.reserve(storage.size() + 1);
  for (auto &s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The child starts with default signal handling and nothing blocked, whatever
  // the full-screen UI set for itself (an ignored SIGINT would otherwise be
  // inherited through exec).
  posix_spawnattr_t attr;
  if (::posix_spawnattr_init(&attr) != 0) return kNotStarted;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::fflush(nullptr);  // no buffered output duplicated or reordered around the child
  pid_t pid = 0;
  // glibc reports a failed exec of the child as the result of posix_spawn.
  int rc = use_path ? ::posix_spawnp(&pid, file.c_str(), nullptr, &attr, argv.data(), environ)
                    : ::posix_spawn(&pid, file.c_str(), nullptr, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return kNotStarted;

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kNotStarted;
  }
  if (WIFEXITED(status)) {
    // 127 from a child that reported its own exec failure cannot happen here:
    // posix_spawn already failed in that case.
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kNotStarted;
}

}  // namespace

int run_program(std::string_view program, const std::vector<std::string> &args) {
  return spawn_and_wait(program, args, false);
}

int run_program_in_path(std::string_view program, const std::vector<std::string> &args) {
  return spawn_and_wait(program, args, true);
}

std::string command_interpreter() {
  for (const char *name : {"COMSPEC", "SHELL"}) {
    const char *value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

int run_command_interpreter() {
  std::string shell = command_interpreter();
  if (shell.empty()) return kNotStarted;
  return run_program_in_path(shell, {});
}

void clear_screen() {
  std::fputs("\033[H\033[2J", stdout);
  std::fflush(stdout);
}

}  // namespace dos
