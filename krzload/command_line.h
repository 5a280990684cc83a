#pragma once
// The loader's command line: options, then the S2 file name.
#include <cstdint>
#include <cstdio>
#include <string>

struct CommandLine {
    int port_index = 0;           // 0 = COM1
    char port_char = '1';        // the character of the last port option, for its message
    std::int32_t baud = 9600;
    bool have_file = false;
    bool help = false;            // -h or --help: the usage is wanted, nothing else
    std::string file_name;

    bool port_supported() const { return port_index >= 0 && port_index <= 3; }
};

// Parses argv[1..]; messages for unsupported rates and options go to `err`.
CommandLine parse_command_line(int argc, char** argv, std::FILE* err);

// The text of --help: usage, every accepted rate and the device each COM
// port names.
std::string help_text(const std::string& program);

// True when an argument that begins with '/' is a path rather than an option:
// it names an existing file or holds a further '/'.
bool slash_argument_is_path(const char* arg);
