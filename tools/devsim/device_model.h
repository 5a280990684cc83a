// How a device answers each frame it hears, and what the frame does to its flash and state.
#pragma once

#include <string>
#include <vector>

#include "device_config.h"
#include "flash_model.h"
#include "frames.h"

namespace devsim {

struct DeviceState {
  int rate = 9600;               // the rate the device hears now
  bool pendingFast = false;      // BCR: "K8"/"KZ" accepted, "**" moves to 38400
  bool tklEnabled = true;
  char modelSetting = '0';       // the setting the reader model test reads in the "Z3" dump
  bool osPresent = true;         // KRZ 5820
};

DeviceState initialState(const DeviceConfig& config);

struct Response {
  Bytes bytes;                       // the answer; empty: none
  bool acknowledgement = false;      // the answer is the single ACK of an acknowledged frame
  std::string rejectReason;          // set: the frame is refused ("unknown-command", ...)
  std::vector<std::string> events;   // transcript events, without the "-- " prefix
  int rateAfter = 0;                 // nonzero: the device hears this rate once it has answered
};

Response respond(const DeviceConfig& config, DeviceState& state, FlashModel& flash, const Frame& frame);

// The "Z1" lines the device gives in its present state (without line ends).
std::vector<std::string> versionLines(const DeviceConfig& config, const DeviceState& state);

// Index of the model-test setting in the "Z3" reply area of the host, where every line end is
// stored as LF plus NUL.
inline constexpr std::size_t kModelSettingAreaIndex = 621;

// The "Z3" settings dump: CR-terminated lines; the setting character stands where the host's
// reply area has index 621.
Bytes settingsDump(char modelSetting);

}  // namespace devsim
