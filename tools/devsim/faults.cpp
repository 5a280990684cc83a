/*
 * Picks the fault for an acknowledgement number; no-answer wins over NAK, NAK over noise.
 */
#include "faults.h"

namespace devsim {

AckFault ackFaultFor(const FaultPlan& plan, long n) {
  if (plan.noAck.count(n)) return AckFault::NoAck;
  if (plan.nak.count(n)) return AckFault::Nak;
  if (plan.noise.count(n)) return AckFault::Noise;
  return AckFault::None;
}

}  // namespace devsim
