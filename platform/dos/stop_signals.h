// Signals that end the program (SIGTERM, SIGHUP, SIGQUIT, SIGINT). The
// handler itself only records the signal and wakes the waits; the program
// ends at its next wait (the event loop, a wait for the line), where it can
// still keep the user's work, put the terminal back and release the port.
#pragma once

namespace dos {

// Catches the stop signals that are not ignored at this moment (a program
// started with nohup keeps SIGHUP ignored). At the next stop_point the
// routine runs with the signal number; the program then ends with status
// 128 + that number.
void catch_stop_signals(void (*routine)(int signal));

// Asks for the same end as the signal would (a terminal that is gone ends
// the program as a hang-up does, also where SIGHUP never arrives).
void request_stop(int signal);

// The stop signal received (0 while none).
int stop_signal();

// A descriptor that becomes readable when a stop signal arrives, for waits
// to sleep on beside their own (-1 while signals are not caught).
int stop_wake_fd();

// Where the program may end: when a stop signal has arrived, runs the
// routine and ends the program; otherwise returns at once. Calls made while
// the routine runs return at once.
void stop_point();

}  // namespace dos
