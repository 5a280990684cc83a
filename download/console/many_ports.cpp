// Several ports at once: one child process per port, each running the whole
// command on its port; their output relayed line by line with the port in
// front, and one summary line per port at the end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/subcommands.h"

extern char **environ;

namespace {

// This is the head ConsoleFace::Line puts on every message, and it marks which stderr lines are
// remembered for the summary.
constexpr const char *kMessageHead = "download: ";

struct Stream {
  int fd = -1;
  // Bytes after the last newline wait here until a later read completes the line.
  std::string pending;  // a line not ended yet
};

struct Child {
  PortChoice port;
  pid_t pid = -1;
  Stream out, err;
  std::string last_message;  // the last "download: " line, without that head
  bool ended = false;
  bool cut_short = false;    // still running when the run was stopped
  int wait_status = 0;
};

// The child's own command line: the same command and options on one port.
std::vector<std::string> ChildArguments(const CommandLine &line, const char *argv0, const PortChoice &port) {
  static const char *const kFamilies[] = {"bcr", "hht", "jvk", "mzn"};
  std::vector<std::string> args = {argv0 != nullptr ? argv0 : "download", line.subcommand};
  if (line.family) args.insert(args.end(), {"--family", kFamilies[*line.family]});
  if (line.baud) args.insert(args.end(), {"--baud", std::to_string(*line.baud)});
  if (line.yes) args.push_back("--yes");
  if (line.quiet) args.push_back("--quiet");
  // A COM port goes by its label, which ParsePort reads back as the same index; a path goes as
  // given. With a single --port the child runs RunOnePort.
  args.insert(args.end(), {"--port", port.index >= 0 ? port.label : port.path});
  // The file goes after "--" so a name beginning with '-' is not read as an option.
  if (!line.file.empty()) args.insert(args.end(), {"--", line.file});
  return args;
}

void WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void Relay(Child &c, bool is_err, const std::string &line) {
  std::string text = line;
  // For example, a child's stderr line "download: File not found" is stored as "File not found"
  // and relayed as "COM2: File not found".
  if (is_err && text.rfind(kMessageHead, 0) == 0) {
    text.erase(0, std::strlen(kMessageHead));
    c.last_message = text;
  }
  WriteAll(is_err ? STDERR_FILENO : STDOUT_FILENO, c.port.label + ": " + text + "\n");
}

// Reads what is there; false at the end of the stream.
bool Drain(Child &c, bool is_err) {
  Stream &s = is_err ? c.err : c.out;
  char buffer[4096];
  ssize_t n = ::read(s.fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n > 0) {
    s.pending.append(buffer, static_cast<size_t>(n));
    size_t lf;
    while ((lf = s.pending.find('\n')) != std::string::npos) {
      std::string line = s.pending.substr(0, lf);
      s.pending.erase(0, lf + 1);
      // A terminal-style update in place is one more line here.
      if (size_t cr = line.find_last_of('\r'); cr != std::string::npos) line.erase(0, cr + 1);
      if (!line.empty()) Relay(c, is_err, line);
    }
    return true;
  }
  // At end of stream or on a read error, a final unterminated line is still relayed, and fd -1
  // drops the stream from the next poll.
  if (!s.pending.empty()) Relay(c, is_err, s.pending);
  s.pending.clear();
  ::close(s.fd);
  s.fd = -1;
  return false;
}

bool Spawn(Child &c, const std::vector<std::string> &args, const sigset_t &parent_mask) {
  int out[2], err[2];
  // Close-on-exec keeps the parent's read ends and earlier children's pipes out of later children.
  // dup2 gives the child its own stdout and stderr without that flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  // The parent has blocked SIGINT and SIGTERM. The child gets them back at their default action
  // and with the mask from before that blocking, so it can be stopped like a single-port run.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &parent_mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // /proc/self/exe starts this same program again, independent of argv0 or PATH.
  const int rc = posix_spawn(&c.pid, "/proc/self/exe", &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    c.pid = -1;
    return false;
  }
  c.out.fd = out[0];
  c.err.fd = err[0];
  return true;
}

std::string Summary(const Child &c) {
  if (WIFEXITED(c.wait_status) && WEXITSTATUS(c.wait_status) == 0) return "ok";
  // Order matters here. A child that exited 0 reads "ok" even after a stop, and a stopped one
  // reads "not finished" before any message it left.
  if (c.cut_short) return "not finished";
  if (!c.last_message.empty()) return c.last_message;
  if (WIFSIGNALED(c.wait_status)) return "ended by signal " + std::to_string(WTERMSIG(c.wait_status));
  return "failed";
}

}  // namespace

int RunManyPorts(const CommandLine &line, const char *argv0) {
  // The stop signals arrive on a descriptor, between the children's lines.
  sigset_t stops, parent_mask;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  // While blocked, the signals queue for signalfd instead of running a handler. parent_mask keeps
  // the previous mask for the children and for the end.
  sigprocmask(SIG_BLOCK, &stops, &parent_mask);
  const int signal_fd = ::signalfd(-1, &stops, SFD_CLOEXEC);

  std::vector<Child> children(line.ports.size());
  for (size_t i = 0; i < children.size(); ++i) {
    children[i].port = line.ports[i];
    if (!Spawn(children[i], ChildArguments(line, argv0, line.ports[i]), parent_mask)) {
      children[i].ended = true;
      // This reads as exit status 1 to WIFEXITED/WEXITSTATUS. pid stays -1, so the child is never
      // waited for or signalled.
      children[i].wait_status = 1 << 8;
      children[i].last_message = "could not be started";
    }
  }

  int stopped_by = 0;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::pair<Child *, bool>> owners;
    for (Child &c : children) {
      if (c.out.fd >= 0) fds.push_back({c.out.fd, POLLIN, 0}), owners.push_back({&c, false});
      if (c.err.fd >= 0) fds.push_back({c.err.fd, POLLIN, 0}), owners.push_back({&c, true});
    }
    // The loop ends once every child's stdout and stderr has reached end of stream.
    if (fds.empty()) break;
    // The signal descriptor is appended last, so any entry past owners.size() is it. It is watched
    // only until the first stop.
    if (signal_fd >= 0 && stopped_by == 0) fds.push_back({signal_fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < owners.size(); ++i)
      if (fds[i].revents != 0) Drain(*owners[i].first, owners[i].second);
    if (fds.size() > owners.size() && fds.back().revents != 0) {
      signalfd_siginfo info{};
      if (::read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        stopped_by = static_cast<int>(info.ssi_signo);
        // Children that ended already are reaped later; the signal is harmless to them.
        for (Child &c : children) {
          if (c.pid < 0 || c.ended) continue;
          c.cut_short = true;
          ::kill(c.pid, SIGTERM);
        }
      }
    }
  }
  for (Child &c : children) {
    if (c.pid < 0 || c.ended) continue;
    // Every started child is reaped, waiting if it still runs, to get its exit status for the
    // summary.
    while (::waitpid(c.pid, &c.wait_status, 0) < 0 && errno == EINTR) {
    }
    c.ended = true;
  }
  if (signal_fd >= 0) ::close(signal_fd);

  bool all_ok = true;
  for (const Child &c : children) {
    const std::string summary = Summary(c);
    all_ok = all_ok && summary == "ok";
    WriteAll(STDERR_FILENO, c.port.label + ": " + summary + "\n");
  }
  sigprocmask(SIG_SETMASK, &parent_mask, nullptr);
  // SIGINT (2) gives 130 and SIGTERM (15) gives 143, as the usage text states.
  if (stopped_by != 0) return 128 + stopped_by;
  return all_ok ? kExitOk : kExitFailed;
}
