// The simulator program: a device session served on a pseudo-terminal until a signal.
#pragma once

#include <chrono>
#include <string>

#include "device_config.h"
#include "faults.h"

namespace devsim {

struct RunOptions {
  DeviceConfig device;
  FaultPlan faults;
  std::string linkPath;        // symlink to the slave, removed at exit
  std::string transcriptPath;
  std::string flashPath;       // flash dump written at exit
  bool exitOnHangup = false;   // end when the host closes the line after having opened it
  bool pace = false;           // send answers at the line rate's character time
  std::chrono::milliseconds frameTimeout{1000};
};

// Prints the slave path as the first line of standard output and serves until SIGINT or
// SIGTERM (or the host's hang-up with exitOnHangup). Returns the exit status.
int runSimulator(const RunOptions& options);

}  // namespace devsim
