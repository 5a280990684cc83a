/*
 * Two output streams for the loader, both swappable through krz_out and krz_err. say and complain
 * format printf-style into them, and shown_text makes untrusted bytes printable.
 */
#include "console.h"

#include <cstdarg>

std::FILE* krz_out = stdout;
std::FILE* krz_err = stderr;

namespace {
void print_now(std::FILE* stream, const char* format, va_list args) {
    std::vfprintf(stream, format, args);
    // Flushing after each message keeps progress dots and errors in order when both streams go to
    // one terminal.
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

std::string shown_text(std::string_view text) {
    std::string shown;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == 0) break;
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            shown += hex;
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}
