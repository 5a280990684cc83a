/*
 * Starts the devsim program as a child in a fresh temporary directory, with paths there for its
 * transcript, flash dump and link, and takes the first line of its stdout as the pseudo-terminal
 * path. stop() and waitForExit() reap the child and cache its decoded status; after that pid_ is
 * -1 and further calls return the cached value. The readers reopen their files on each call, and
 * the destructor stops the child before it removes the directory.
 */
#include "devsim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#ifndef DEVSIM_PATH
#error "DEVSIM_PATH must name the devsim program"
#endif

extern char** environ;

namespace {

std::filesystem::path makeTempDir() {
  const char* base = std::getenv("TMPDIR");
  // TMPDIR is used only when it is set and non-empty. mkdtemp rewrites the X's in place, so
  // pattern becomes the created name; an empty path signals failure.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/devsim.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by a signal maps to 128 plus the signal number, e.g. SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

DevsimProcess::DevsimProcess(std::string kind, std::vector<std::string> extraArgs) {
  dir_ = makeTempDir();
  if (dir_.empty()) {
    error_ = "cannot make a temporary directory";
    return;
  }
  std::vector<std::string> args = {DEVSIM_PATH,      "--kind",  kind,      "--transcript", transcriptPath().string(),
                                   "--flash",        flashPath().string(), "--link",       linkPath()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends are close-on-exec, but the duplicate on stdout loses that flag, so only the
  // child's stdout reaches the pipe.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string errPath = (dir_ / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A slave of another pty inherited by the simulator would hide that line's hang-up.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const int rc = ::posix_spawn(&pid_, DEVSIM_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(out[0]);
    error_ = std::string("cannot start devsim: ") + std::strerror(rc);
    return;
  }

  // The first line of its output is the slave path.
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    // One byte per read makes reading stop right at the first newline.
    if (::read(out[0], &c, 1) != 1) break;
    line.push_back(c);
  }
  ::close(out[0]);
  // A missing newline means the ten seconds ran out, the pipe closed or a read failed; stop() then
  // kills and reaps the child.
  if (line.empty() || line.back() != '\n') {
    error_ = "devsim printed no path: " + stderrText();
    stop();
    return;
  }
  line.pop_back();
  path_ = line;
}

DevsimProcess::~DevsimProcess() {
  // Stopping first lets the child finish its files before the directory goes; setting
  // DEVSIM_KEEP_DIR keeps the directory.
  stop();
  if (!dir_.empty() && std::getenv("DEVSIM_KEEP_DIR") == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string DevsimProcess::linkPath() const { return (dir_ / "tty").string(); }

int DevsimProcess::stop() {
  // A second call returns the cached status without signalling again.
  if (pid_ <= 0) return exitStatus_;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exitStatus_ = decodeStatus(status);
  pid_ = -1;
  return exitStatus_;
}

int DevsimProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return exitStatus_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Checks every 10 ms; on time-out pid_ is kept, so a later stop() still signals and reaps the
  // child.
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exitStatus_ = decodeStatus(status);
      pid_ = -1;
      return exitStatus_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::vector<std::string> DevsimProcess::transcriptLines() const {
  std::vector<std::string> lines;
  std::ifstream in(transcriptPath());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::uint8_t> DevsimProcess::flash() const {
  std::ifstream in(flashPath(), std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string DevsimProcess::stderrText() const {
  std::ifstream in(dir_ / "stderr.txt");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
