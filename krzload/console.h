#pragma once
// Where the loader's progress (standard output) and failures (error stream)
// go; tests point them elsewhere. Every print is flushed at once so that the
// two streams interleave as they happen.
#include <cstdio>

extern std::FILE* krz_out;
extern std::FILE* krz_err;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
