/*
 * Reads the loader's arguments into a CommandLine. parse_command_line consumes options that start
 * with '-' or '/' until the first other word, which becomes the S2 file name. Later words are
 * ignored. A '/' argument that slash_argument_is_path takes for a path also ends the options, so
 * an absolute file name is not read as an option. Bad rates and unknown letters are reported on
 * err but do not stop parsing. help_text builds the usage from the current COM environment.
 */
#include "command_line.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "pc/bios.h"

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
        // Capping at INT32_MAX + 1 keeps the long long from overflowing and lets the negative side
        // reach INT32_MIN exactly. "-99999999999" ends as -2147483648, and "99999999999" is
        // clamped to 2147483647.
        if (value > INT32_MAX) value = INT32_MAX + 1LL;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<std::int32_t>(value);
}

bool supported_rate(std::int32_t rate) { return rate == 2400 || rate == 4800 || rate == 9600 || rate == 19200; }

} // namespace

// For "/b9600" there is no further '/', so the result depends on whether a non-directory of that
// name exists at the root. "/tmp/x.s2" holds a second '/' and is a path without any stat.
bool slash_argument_is_path(const char* arg) {
    if (arg[0] != '/') return false;
    if (std::strchr(arg + 1, '/') != nullptr) return true;
    struct stat info{};
    return stat(arg, &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string help_text(const std::string& program) {
    std::string text = "Usage: " + program +
                       " [-p1|-p2|-p3|-p4] [-b2400|-b4800|-b9600|-b19200] <O/S or Application file.S2>\n"
                       "\n"
                       "Loads an O/S or an application S2 file into a KRZ 4820 or KRZ 5820 terminal.\n"
                       "\n"
                       "Options ('/' may stand for '-'):\n"
                       "  -p<n>       serial port COM<n>, 1 to 4 (default 1)\n"
                       "  -b<rate>    rate of the first command to the terminal: 2400, 4800, 9600 (default)\n"
                       "              or 19200; the terminal is then asked at 9600 baud (KRZ 4820) and\n"
                       "              at 19200 baud (KRZ 5820)\n"
                       "  -h, --help  this text\n"
                       "\n"
                       "Serial ports: the environment variable COMn names the device of COMn;\n"
                       "without it COMn is /dev/ttyS<n-1>.\n";
    for (int index = 0; index < 4; ++index) {
        std::string name = "COM" + std::to_string(index + 1);
        const char* set = std::getenv(name.c_str());
        // Each port's device is shown, marked when it comes from a non-empty COMn variable.
        text += "  " + name + " = " + pc::com_device_path(index) + (set && *set ? "  (from " + name + ")" : "") + "\n";
    }
    text += "\nExit status: 0 when the load ran to its end, 1 otherwise.\n";
    return text;
}

CommandLine parse_command_line(int argc, char** argv, std::FILE* err) {
    CommandLine cl;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/') break;
        // A path such as "/home/a.s2" ends the options here and becomes the file name below.
        if (slash_argument_is_path(arg)) break;
        if (std::strcmp(arg, "--help") == 0) {
            cl.help = true;
            continue;
        }
        // Only the second character selects the option, so "-help" or "-hx" also count as -h. "-"
        // or "/" alone reach the default case with an empty letter.
        char letter = arg[1];
        switch (letter) {
        case 'h':
        case 'H': cl.help = true; break;
        case 'b':
        case 'B': {
            // "-b" with no digits reads as 0 and is reported as unsupported.
            std::int32_t rate = leading_number(arg + 2);
            if (supported_rate(rate)) {
                cl.baud = rate;
            } else {
                std::fprintf(err, "Baudrate %ld not supported\n", static_cast<long>(rate));
                // An unsupported rate does not stop the run; the rate falls back to 9600.
                cl.baud = 9600;
            }
            break;
        }
        case 'p':
        case 'P':
            cl.port_char = arg[2];
            // No check is made here. "-p7" gives index 6 and "-p" gives '\0' - '1', both of which
            // port_supported rejects. Only the last -p counts.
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
