// Child programs and the command interpreter. Children get an argument
// vector, never a shell command line, so names with blanks or shell
// characters arrive as one argument, unchanged. The caller suspends its
// full-screen UI around a child that uses the terminal.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Result of run_program when the program could not be started at all
// (missing, not executable, no memory). Exit codes are 0..255; a child ended
// by a signal gives 128 + the signal number, as shells report it.
inline constexpr int kNotStarted = -1;

// Starts program (DOS or Linux path; a name without a directory part is
// taken from the current directory, not from PATH) with args as argv[1..],
// waits for it and returns its exit code, or kNotStarted.
int run_program(std::string_view program, const std::vector<std::string> &args);

// Same, but a name without a '/' is looked up in PATH (for interpreters).
int run_program_in_path(std::string_view program, const std::vector<std::string> &args);

// The command interpreter: COMSPEC, or SHELL when COMSPEC is unset or empty.
// Empty when neither is set.
std::string command_interpreter();

// Runs the command interpreter interactively and waits for it; returns its
// exit code, or kNotStarted when none is set or it cannot be started.
int run_command_interpreter();

// "cls": clears the terminal on standard output and homes the cursor.
void clear_screen();

}  // namespace dos
