/*
 * Runs a program in a detached tmux session on a private server socket inside a fresh temporary
 * directory, so a test can type keys, read the screen and learn how the program ended. start()
 * must come first: it makes the directory, copies the program and writes the config, then launch()
 * creates the session, which restart() repeats on a new socket. Every command goes through tmux(),
 * which passes that socket and config and records failures in error_. Screen and exit checks poll.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace fs = std::filesystem;

namespace test_support {

namespace {

// Runs argv without a shell; stdout (and stderr) collected into *out.
int RunCapture(const std::vector<std::string> &argv, std::string *out) {
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout and stderr share the pipe, so error text also reaches *out; stdin is /dev/null, so
  // nothing can wait for input.
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> storage(argv);
  std::vector<char *> args;
  for (auto &s : storage) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    return -1;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Reading ends at end-of-file, once every copy of the write end is closed, or at an error
    // other than EINTR.
    break;
  }
  ::close(pipefd[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (out != nullptr) *out = std::move(text);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <typename Pred>
bool PollUntil(Pred pred, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The predicate is checked before any sleep, so a zero timeout still checks once.
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

}  // namespace

TmuxSession::TmuxSession(Options options) : options_(std::move(options)) {}

TmuxSession::~TmuxSession() {
  kill();
  // The server is killed before the directory holding its socket is removed; setting KEEP_E2E_DIR
  // keeps the directory.
  if (!dir_.empty() && std::getenv("KEEP_E2E_DIR") == nullptr) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

bool TmuxSession::tmux(const std::vector<std::string> &args, std::string *out) {
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", dir_ + "/.tmux.conf"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string text;
  int rc = RunCapture(argv, &text);
  if (out != nullptr) *out = text;
  // The output is handed back even on failure, and error_ names the subcommand together with what
  // tmux printed.
  if (rc != 0) error_ = "tmux " + (args.empty() ? std::string() : args[0]) + " failed: " + text;
  return rc == 0;
}

bool TmuxSession::start() {
  char tmpl[] = "/tmp/e2e_XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    error_ = "cannot make a temporary directory";
    return false;
  }
  dir_ = tmpl;
  std::error_code ec;
  // With a wrapper set, the directory gets every permission bit.
  if (!options_.wrapper.empty()) fs::permissions(dir_, fs::perms::all, ec);
  fs::copy_file(options_.program, dir_ + "/" + options_.program_name, ec);
  if (ec) {
    error_ = "cannot copy " + options_.program + ": " + ec.message();
    return false;
  }
  // The whole window for the program (no status bar); the pane stays after
  // the program ends, so its exit status can be read.
  std::ofstream(dir_ + "/.tmux.conf") << "set -g status off\n"
                                         "set -g remain-on-exit on\n"
                                         "set -g default-terminal tmux-256color\n"
                                         "set -g history-limit 0\n";
  return launch();
}

bool TmuxSession::launch() {
  // A fresh server socket for every launch: a server still shutting down on
  // the old one cannot refuse the new session.
  socket_ = dir_ + "/tmux" + std::to_string(++launches_) + ".sock";
  std::vector<std::string> args = {"new-session", "-d", "-s", "e2e",
                                   "-x", std::to_string(options_.width),
                                   "-y", std::to_string(options_.height),
                                   "-c", options_.start_dir.empty() ? dir_ : options_.start_dir};
  for (const auto &[name, value] : options_.env) {
    args.push_back("-e");
    args.push_back(name + "=" + value);
  }
  // tmux does not always learn a dead pane's exit status, so a small shell
  // runs the program (arguments passed as they are, never re-parsed) and
  // writes its status into a file once it ends.
  fs::remove(status_file());
  args.push_back("--");
  args.push_back("/bin/sh");
  args.push_back("-c");
  // After -c, the next argument becomes $0 and the rest $@: with wrapper {"w", "-q"} the shell
  // runs w -q with the copied program and its args, and without a wrapper $0 is the program
  // itself.
  args.push_back("\"$0\" \"$@\"; echo $? >'" + status_file() + "'");
  args.insert(args.end(), options_.wrapper.begin(), options_.wrapper.end());
  args.push_back(dir_ + "/" + options_.program_name);
  args.insert(args.end(), options_.args.begin(), options_.args.end());
  // running_ only records that new-session succeeded, not that the program still runs.
  running_ = tmux(args);
  return running_;
}

bool TmuxSession::restart() {
  if (running_) tmux({"kill-server"});
  running_ = false;
  return launch();
}

bool TmuxSession::send_keys(const std::vector<std::string> &keys) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e"};
  args.insert(args.end(), keys.begin(), keys.end());
  return tmux(args);
}

// -l sends the text literally, whereas send_keys() lets tmux read names such as Enter or M-u as
// keys.
bool TmuxSession::send_text(const std::string &text) { return tmux({"send-keys", "-t", "e2e", "-l", text}); }

bool TmuxSession::resize(int width, int height) {
  return tmux({"resize-window", "-t", "e2e", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxSession::capture() {
  std::string out;
  if (!tmux({"capture-pane", "-p", "-t", "e2e"}, &out)) return {};
  return out;
}

bool TmuxSession::wait_for(const std::string &text, int timeout_ms) {
  return PollUntil([&] { return capture().find(text) != std::string::npos; }, timeout_ms);
}

bool TmuxSession::wait_for_gone(const std::string &text, int timeout_ms) {
  return PollUntil([&] { return capture().find(text) == std::string::npos; }, timeout_ms);
}

bool TmuxSession::exited() {
  std::string out;
  if (!tmux({"display-message", "-p", "-t", "e2e", "#{pane_dead}"}, &out)) return true;  // gone entirely
  // remain-on-exit keeps a dead pane, for which pane_dead prints 1; a failing command means the
  // server or session is gone.
  return out.rfind("1", 0) == 0;
}

bool TmuxSession::wait_for_exit(int timeout_ms) { return PollUntil([&] { return exited(); }, timeout_ms); }

namespace {
// The first process whose parent is pid (scanning /proc), or -1.
int ChildOf(int pid) {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // The command name in parentheses may contain spaces or ')', so fields are read after the last
    // ')': the state, then the parent pid.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int parent = 0;
    if (rest >> state >> parent && parent == pid) return std::stoi(name);
  }
  return -1;
}
}  // namespace

std::string TmuxSession::status_file() const { return dir_ + "/.exit_status"; }

int TmuxSession::exit_status() {
  // The file is written just before the pane dies; allow for a slow machine.
  int status = -1;
  PollUntil([&] {
    std::ifstream in(status_file());
    return static_cast<bool>(in >> status);
  }, 2000);
  return status;
}

int TmuxSession::pane_pid() {
  // The pane runs the small shell; the program is its only child.
  std::string out;
  if (!tmux({"display-message", "-p", "-t", "e2e", "#{pane_pid}"}, &out)) return -1;
  int shell = -1;
  try {
    shell = std::stoi(out);
  } catch (...) {
    return -1;
  }
  int child = -1;
  // The shell may not have started the program yet, so the /proc scan repeats for up to 2 s.
  PollUntil([&] { return (child = ChildOf(shell)) > 0; }, 2000);
  return child;
}

void TmuxSession::kill() {
  if (!running_) return;
  tmux({"kill-server"});
  running_ = false;
}

}  // namespace test_support
