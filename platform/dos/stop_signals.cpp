#include "dos/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dos {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

volatile sig_atomic_t pending_signal = 0;
int wake_pipe[2] = {-1, -1};
void (*stop_routine)(int) = nullptr;
bool stopping = false;

// Async-signal-safe only: a flag and one byte into the pipe.
void on_stop_signal(int signal_number) { request_stop(signal_number); }

}  // namespace

void request_stop(int signal_number) {
  const int saved_errno = errno;
  if (pending_signal == 0) pending_signal = signal_number;
  if (wake_pipe[1] >= 0) {
    const char c = 's';
    ssize_t r = ::write(wake_pipe[1], &c, 1);
    (void)r;
  }
  errno = saved_errno;
}

void catch_stop_signals(void (*routine)(int signal)) {
  stop_routine = routine;
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  // Interrupted reads and writes of files go on; waits still wake (poll
  // is never restarted, and the pipe is readable).
  action.sa_flags = SA_RESTART;
  for (int s : kStopSignals) {
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

int stop_signal() { return pending_signal; }

int stop_wake_fd() { return wake_pipe[0]; }

void stop_point() {
  const int signal_number = pending_signal;
  if (signal_number == 0 || stopping) return;
  stopping = true;
  if (stop_routine != nullptr) stop_routine(signal_number);
  std::fflush(nullptr);
  ::_exit(128 + signal_number);
}

}  // namespace dos
