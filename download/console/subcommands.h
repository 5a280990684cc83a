// download's subcommands: the device procedures and the S2 checksum without a
// screen, on one port or on several at once.
#pragma once
#include "console/command_line.h"

// The whole command line (argv[1] a subcommand); returns the exit status.
int RunSubcommand(int argc, char **argv);

// One parsed subcommand on at most one port, in this process.
int RunOnePort(const CommandLine &line, const char *argv0);

// The same command on every port of the line, each in a child process of its
// own; their lines are relayed with the port in front, and each port gets a
// summary line at the end.
int RunManyPorts(const CommandLine &line, const char *argv0);

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
