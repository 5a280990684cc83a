// devsim's command line.
#pragma once

#include <string>
#include <vector>

#include "simulator.h"

namespace devsim {

enum class CommandLineResult { Run, Help, Error };

// Fills `options` from the arguments (without the program name); `error` says what is wrong.
CommandLineResult parseCommandLine(const std::vector<std::string>& args, RunOptions& options, std::string& error);

std::string helpText();

}  // namespace devsim
