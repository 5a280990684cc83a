// What both halves of the fault matrix share: the faults, how a step is found
// in a clean run's transcript, and the devsim options that put a fault there.
#pragma once
#include <string>
#include <vector>

#include "devsim_process.h"

namespace fault_matrix {

enum class Fault {
  Noise,          // noise bytes before the 06
  HangUp,         // the device closes the line when the frame arrives
  NoAck,          // silence where the 06 belongs (a real time-out)
  NakThenSilence, // 15 instead of 06, then nothing (a real time-out)
  NakOnce,        // 15 once; whatever the program does next is answered
  NakEveryTry,    // 15 to the frame and to each resend (krzload: three tries)
};
const char *FaultName(Fault f);

// A frame of the run: the n-th frame (from 1; -1 = the last) whose hex text
// starts with `prefix` and, when `hex_length` is given, has that length.
struct FrameMatch {
  std::string prefix;
  int occurrence = 1;
  size_t hex_length = 0;
};

// Where a step lies in a transcript: devsim's frame number (every heard frame)
// and acknowledgement number (every frame answered with a lone 06), both from 1.
struct StepPosition {
  int frame = 0;
  int ack = 0;  // 0 when the frame was not answered with 06
  bool found() const { return frame > 0; }
};
StepPosition Locate(const std::vector<std::string> &transcript, const FrameMatch &match);

// Frames the device heard (hex), in order.
std::vector<std::string> HeardFrames(const std::vector<std::string> &transcript);

// devsim options for the fault at that step; `tries` is how often the program
// sends a frame that is not acknowledged (download 1, krzload 3).
std::vector<std::string> FaultOptions(Fault f, const StepPosition &at, int tries);

// The transcript, one line per line, for failure output (cut to `limit` lines).
std::string Excerpt(const std::vector<std::string> &transcript, size_t limit = 60);

}  // namespace fault_matrix
