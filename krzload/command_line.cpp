#include "command_line.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>

namespace {

// atol's reading: blanks, a sign, leading digits; none gives 0. Clamped to
// the 32-bit range instead of overflowing.
std::int32_t leading_number(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        if (value > INT32_MAX) value = INT32_MAX + 1LL;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<std::int32_t>(value);
}

bool supported_rate(std::int32_t rate) { return rate == 2400 || rate == 4800 || rate == 9600 || rate == 19200; }

} // namespace

bool slash_argument_is_path(const char* arg) {
    if (arg[0] != '/') return false;
    if (std::strchr(arg + 1, '/') != nullptr) return true;
    struct stat info{};
    return stat(arg, &info) == 0 && !S_ISDIR(info.st_mode);
}

CommandLine parse_command_line(int argc, char** argv, std::FILE* err) {
    CommandLine cl;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/') break;
        if (slash_argument_is_path(arg)) break;
        char letter = arg[1];
        switch (letter) {
        case 'b':
        case 'B': {
            std::int32_t rate = leading_number(arg + 2);
            if (supported_rate(rate)) {
                cl.baud = rate;
            } else {
                std::fprintf(err, "Baudrate %ld not supported\n", static_cast<long>(rate));
                cl.baud = 9600;
            }
            break;
        }
        case 'p':
        case 'P':
            cl.port_char = arg[2];
            cl.port_index = arg[2] - '1';
            break;
        default:
            if (letter == '\0') std::fprintf(err, "Option '' not supported\n");
            else std::fprintf(err, "Option '%c' not supported\n", letter);
            break;
        }
    }
    if (i < argc) {
        cl.have_file = true;
        cl.file_name = argv[i];
    }
    std::fflush(err);
    return cl;
}
