#include "console.h"

#include <cstdarg>

std::FILE* krz_out = stdout;
std::FILE* krz_err = stderr;

namespace {
void print_now(std::FILE* stream, const char* format, va_list args) {
    std::vfprintf(stream, format, args);
    std::fflush(stream);
}
} // namespace

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_now(krz_out, format, args);
    va_end(args);
}

void complain(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_now(krz_err, format, args);
    va_end(args);
}
