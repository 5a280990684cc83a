#pragma once
// Where the loader's progress (standard output) and failures (error stream)
// go; tests point them elsewhere. Every print is flushed at once so that the
// two streams interleave as they happen.
#include <cstdio>
#include <string>
#include <string_view>

extern std::FILE* krz_out;
extern std::FILE* krz_err;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text from the terminal or from a file as it may be printed: up to its first
// NUL, with bytes below 0x20, 0x7F and 0x80-0x9F shown as \xNN, so that no
// control sequence reaches the user's terminal.
std::string shown_text(std::string_view text);
