// Stop signals in a child process: the handler only records the signal, the
// routine runs at the next stop point, the process ends with 128 + signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos/stop_signals.h"

namespace {

int routine_pipe = -1;

void Routine(int signal_number) {
  const char c = static_cast<char>(signal_number);
  ssize_t r = ::write(routine_pipe, &c, 1);
  (void)r;
}

// Forks a child that catches the stop signals (with `ignored` set to SIG_IGN
// first), sends itself `sent`, sleeps on the wake descriptor (at most wait_ms)
// and reaches a stop point. Returns the wait status; *routine_signal is what
// the routine saw (0 when it did not run).
int RunChild(int sent, int ignored, int wait_ms, int *routine_signal) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    routine_pipe = fds[1];
    if (ignored != 0) ::signal(ignored, SIG_IGN);
    dos::catch_stop_signals(&Routine);
    dos::stop_point();  // nothing pending: returns
    ::kill(::getpid(), sent);
    pollfd p{dos::stop_wake_fd(), POLLIN, 0};
    if (::poll(&p, 1, wait_ms) != 1) ::_exit(90);  // the wait did not wake
    if (dos::stop_signal() != sent) ::_exit(91);
    dos::stop_point();
    ::_exit(92);  // not reached
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  char c = 0;
  *routine_signal = ::read(fds[0], &c, 1) == 1 ? c : 0;
  ::close(fds[0]);
  return status;
}

TEST(StopSignals, EachStopSignalRunsTheRoutineAtTheStopPointAndEndsWith128PlusSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(sig);
    int seen = -1;
    int status = RunChild(sig, 0, 2000, &seen);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(seen, sig);
  }
}

TEST(StopSignals, AnIgnoredSignalStaysIgnored) {
  int seen = -1;
  // SIGHUP ignored (as under nohup): the child never wakes and ends with 90.
  int status = RunChild(SIGHUP, SIGHUP, 200, &seen);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 90);
  EXPECT_EQ(seen, 0);
}

}  // namespace
