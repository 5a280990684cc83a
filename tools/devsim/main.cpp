// devsim: a serial device on a pseudo-terminal, for trying and testing the loaders.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "simulator.h"

int main(int argc, char** argv) {
  devsim::RunOptions options;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  switch (devsim::parseCommandLine(args, options, error)) {
    case devsim::CommandLineResult::Help:
      std::fputs(devsim::helpText().c_str(), stdout);
      return 0;
    case devsim::CommandLineResult::Error:
      std::fprintf(stderr, "devsim: %s (see --help)\n", error.c_str());
      return 2;
    case devsim::CommandLineResult::Run:
      break;
  }
  return devsim::runSimulator(options);
}
