#include "console.h"

#include <cstdarg>

std::FILE* krz_out = stdout;
std::FILE* krz_err = stderr;

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(krz_out, format, args);
    va_end(args);
    std::fflush(krz_out);
}

void complain(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(krz_err, format, args);
    va_end(args);
    std::fflush(krz_err);
}
