/*
 * Tests the krzload command-line parser, its help text and slash_argument_is_path with
 * table-driven cases. Each case goes through parse, which builds a real argv with the program name
 * first and catches everything the parser writes to its error stream. A case therefore states the
 * resulting port index, rate, file name and exact messages together. Port indexes count from zero,
 * so -p2 gives 1, and a port out of range still parses and is refused only by port_supported.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

struct Parsed {
    CommandLine cl;
    std::string err;
};

// args is taken by value so the program name can go in front and argv can point into these
// strings, which live for the whole call; the error stream is a tmpfile, rewound and copied out
// byte by byte so the exact text can be compared.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "krzload");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::FILE* err = std::tmpfile();
    Parsed p{parse_command_line(static_cast<int>(argv.size()), argv.data(), err), {}};
    std::rewind(err);
    int c;
    while ((c = std::fgetc(err)) != EOF) p.err.push_back(static_cast<char>(c));
    std::fclose(err);
    return p;
}

TEST(KrzCommandLine, OptionsPortsRatesAndFileName) {
    struct Case {
        std::vector<std::string> args;
        int port_index;
        std::int32_t baud;
        const char* file; // nullptr: none
        const char* err;
    };
    // The rows show the rules: 38400 is refused; a refused rate falls back to 9600 even after an
    // accepted -b19200; a rate that is no number reads as 0; one beyond int32 is clamped to
    // 2147483647; the first file name is kept and every argument after it is ignored; -p5 gives
    // index 4 with no message.
    const Case cases[] = {
        {{}, 0, 9600, nullptr, ""},
        {{"-p2", "-b19200"}, 1, 19200, nullptr, ""},
        {{"-b4800", "a.S2"}, 0, 4800, "a.S2", ""},
        {{"-b38400", "a.S2"}, 0, 9600, "a.S2", "Baudrate 38400 not supported\n"},
        {{"-b19200", "-bx", "a.S2"}, 0, 9600, "a.S2", "Baudrate 0 not supported\n"},
        {{"-B2400", "a.S2"}, 0, 2400, "a.S2", ""},
        {{"/P2", "a.S2"}, 1, 9600, "a.S2", ""},
        {{"/b19200", "/p4", "a.S2"}, 3, 19200, "a.S2", ""},
        {{"-x", "a.S2"}, 0, 9600, "a.S2", "Option 'x' not supported\n"},
        {{"-p3", "-p1", "a.S2", "-p2", "b.S2"}, 0, 9600, "a.S2", ""},
        {{"-p1", "/home/me/app.S2"}, 0, 9600, "/home/me/app.S2", ""},
        {{"-p5", "a.S2"}, 4, 9600, "a.S2", ""},
        {{"-b-5", "-q", "-b99999999999", "a.S2"}, 0, 9600, "a.S2",
         "Baudrate -5 not supported\nOption 'q' not supported\nBaudrate 2147483647 not supported\n"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        std::string where = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(p.cl.port_index, c.port_index) << where;
        EXPECT_EQ(p.cl.baud, c.baud) << where;
        EXPECT_EQ(p.cl.have_file, c.file != nullptr) << where;
        if (c.file) {
            EXPECT_EQ(p.cl.file_name, c.file) << where;
        }
        EXPECT_EQ(p.err, c.err) << where;
    }
}

TEST(KrzCommandLine, PortsOutsideOneToFourAreNotSupported) {
    // A digit outside 1 to 4, a missing number and a letter all fail port_supported, while the
    // uppercase and slash spellings of a valid port pass.
    for (const char* arg : {"-p0", "-p5", "-p", "-pa"}) EXPECT_FALSE(parse({arg, "f.S2"}).cl.port_supported()) << arg;
    for (const char* arg : {"-p1", "-p2", "-p3", "-p4", "/P4"}) EXPECT_TRUE(parse({arg, "f.S2"}).cl.port_supported()) << arg;
}

TEST(KrzCommandLine, HelpIsAskedForByEitherSpelling) {
    struct Case {
        std::vector<std::string> args;
        bool help;
        const char* err;
    };
    // --helpme is read as option letter '-' and refused, and --help after the file name is ignored
    // like any argument there.
    const Case cases[] = {
        {{"--help"}, true, ""},
        {{"-h"}, true, ""},
        {{"/H", "a.S2"}, true, ""},
        {{"-p2", "-h", "a.S2"}, true, ""},
        {{"--helpme", "a.S2"}, false, "Option '-' not supported\n"},
        {{"a.S2", "--help"}, false, ""}, // after the file name: ignored
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.cl.help, c.help) << c.args.front();
        EXPECT_EQ(p.err, c.err) << c.args.front();
    }
}

TEST(KrzCommandLine, HelpNamesEveryRateAndTheDeviceOfEachPort) {
    // COM2 names a device and COM3 is unset, so the help shows the override for one and the
    // /dev/ttyS2 default for the other; COM2 is removed before the checks so no later test sees
    // it.
    setenv("COM2", "/dev/ttyUSB7", 1);
    unsetenv("COM3");
    std::string help = help_text("krzload");
    unsetenv("COM2");
    EXPECT_EQ(help.rfind("Usage: krzload ", 0), 0u) << help;
    for (const char* rate : {"2400", "4800", "9600", "19200"}) EXPECT_NE(help.find(rate), std::string::npos) << rate;
    EXPECT_NE(help.find("COM2 = /dev/ttyUSB7"), std::string::npos) << help;
    EXPECT_NE(help.find("COM3 = /dev/ttyS2"), std::string::npos) << help;
    EXPECT_NE(help.find("--help"), std::string::npos) << help;
}

TEST(KrzCommandLine, SlashArgumentIsAPathWhenItCanOnlyBeOne) {
    // Option spellings such as /P2 and /b9600 are never paths; a slash argument counts as one in
    // cases like /home/me/app.S2 and /tmp/.
    EXPECT_FALSE(slash_argument_is_path("/P2"));
    EXPECT_FALSE(slash_argument_is_path("/b9600"));
    EXPECT_FALSE(slash_argument_is_path("-p1"));
    EXPECT_TRUE(slash_argument_is_path("/home/me/app.S2"));
    EXPECT_TRUE(slash_argument_is_path("/tmp/"));
    EXPECT_FALSE(slash_argument_is_path("/tmp")); // a directory is no S2 file
}

} // namespace

namespace {
TEST(KrzCommandLine, FileNameOfAnyLength) {
    std::string name = "/tmp/" + std::string(300, 'n') + ".S2";
    // A 308-character name comes back whole, and the argument after it is ignored.
    Parsed p = parse({"-p2", name, "ignored"});
    EXPECT_TRUE(p.cl.have_file);
    EXPECT_EQ(p.cl.file_name, name);
}
} // namespace
