// One simulated device on a byte stream: hears bytes at the host's line rate, splits them into
// frames, answers them through the device model with the planned faults, and keeps the
// transcript. Knows nothing of the pseudo-terminal, so tests can drive it directly.
#pragma once

#include <chrono>
#include <span>
#include <vector>

#include "device_config.h"
#include "device_model.h"
#include "faults.h"
#include "flash_model.h"
#include "transcript.h"

namespace devsim {

using Clock = std::chrono::steady_clock;

struct Answer {
  Bytes bytes;        // to send to the host
  int rate = 0;       // the rate the device speaks them at (for pacing)
};

class Session {
 public:
  Session(DeviceConfig config, FaultPlan faults, FlashModel flash, Transcript& transcript,
          std::chrono::milliseconds frameTimeout = std::chrono::milliseconds(1000));

  // Bytes received while the host's line was at `hostRate`; returns the answers in order.
  std::vector<Answer> receive(std::span<const std::uint8_t> bytes, int hostRate, Clock::time_point now);

  // Drops an incomplete frame that has seen no byte for the frame time-out.
  void idle(Clock::time_point now);
  // Drops an incomplete frame at once (the host closed the line).
  void dropIncomplete();
  // True while an incomplete frame waits; `since` is when its last byte came.
  bool pendingSince(Clock::time_point& since) const;

  bool hungUp() const { return hungUp_; }
  const FlashModel& flash() const { return flash_; }
  const DeviceState& state() const { return state_; }
  std::chrono::milliseconds frameTimeout() const { return frameTimeout_; }

 private:
  void handleFrame(const Frame& frame, std::vector<Answer>& answers);

  DeviceConfig config_;
  FaultPlan faults_;
  FlashModel flash_;
  Transcript& transcript_;
  std::chrono::milliseconds frameTimeout_;
  DeviceState state_;
  Bytes pending_;
  Clock::time_point lastByte_{};
  long frames_ = 0;
  long acknowledgements_ = 0;
  bool hungUp_ = false;
};

}  // namespace devsim
