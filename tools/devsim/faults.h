// Faults injected into the device's answers, by frame number.
#pragma once

#include <set>

#include "hex_text.h"

namespace devsim {

// Two counts, both 1-based over the whole run:
// - frame number: every complete, accepted frame received (each "H>" line of the transcript);
// - acknowledgement number: every accepted frame whose normal answer is the single byte 06.
struct FaultPlan {
  std::set<long> noAck;       // acknowledgement numbers answered with nothing
  std::set<long> nak;         // acknowledgement numbers answered with 15 instead of 06
  std::set<long> noise;       // acknowledgement numbers whose 06 follows the noise bytes
  Bytes noiseBytes = {0xFF, 0x00, 0x15, 0x3F};
  long silentFrom = 0;        // frame number from which nothing is answered (0: never)
  long hangupAt = 0;          // frame number at which the master side is closed (0: never)
};

enum class AckFault { None, NoAck, Nak, Noise };

AckFault ackFaultFor(const FaultPlan& plan, long acknowledgementNumber);

}  // namespace devsim
