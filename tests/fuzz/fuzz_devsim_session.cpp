// A simulated device fed any byte stream: every kind, with faults. Bytes that
// arrive in pieces must make the same answers, transcript and flash as the same
// bytes in one piece (the host's writes are cut up by the line as they please).
//
// Input: device kind, fault selector, chunking seed, then the stream.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../../tools/devsim/device_config.h"
#include "../../tools/devsim/session.h"
#include "fuzz_input.h"

namespace {

using namespace devsim;

struct Outcome {
  std::vector<std::pair<Bytes, int>> answers;
  std::vector<std::string> transcript;
  Bytes flash;
  bool hungUp = false;
};

FaultPlan Faults(uint8_t selector) {
  FaultPlan plan;
  if (selector & 1) plan.noAck = {1, 3};
  if (selector & 2) plan.nak = {2};
  if (selector & 4) plan.noise = {1, 4};
  if (selector & 8) plan.silentFrom = 1 + (selector >> 5);
  if (selector & 16) plan.hangupAt = 2 + (selector >> 5);
  return plan;
}

Outcome Run(const DeviceConfig &config, const FaultPlan &faults, std::span<const uint8_t> stream, uint32_t seed) {
  Outcome out;
  Transcript transcript;
  transcript.captureTo(&out.transcript);
  Session session(config, faults, makeFlash(config.flashBase, config.flashSize), transcript);
  const Clock::time_point now{};  // no time passes: no frame times out
  size_t at = 0;
  while (at < stream.size()) {
    size_t n = stream.size() - at;
    if (seed) {
      seed = seed * 1103515245u + 12345u;
      n = std::min<size_t>(n, 1 + (seed >> 16) % 24);
    }
    for (Answer &a : session.receive(stream.subspan(at, n), config.rate, now)) {
      FUZZ_CHECK(!a.bytes.empty());
      out.answers.emplace_back(std::move(a.bytes), a.rate);
    }
    at += n;
  }
  FUZZ_CHECK(session.flash().bytes.size() == config.flashSize);
  FUZZ_CHECK(session.flash().base == config.flashBase);
  out.hungUp = session.hungUp();
  Clock::time_point since;
  if (session.hungUp()) FUZZ_CHECK(!session.pendingSince(since));
  session.dropIncomplete();
  FUZZ_CHECK(!session.pendingSince(since));
  out.flash = session.flash().bytes;
  return out;
}

// Stray bytes are reported as they arrive, so pieces split one run of them over
// several lines; joined, the runs must agree.
std::vector<std::string> JoinStrayRuns(const std::vector<std::string> &lines) {
  static const std::string kStray = "!! stray ";
  std::vector<std::string> joined;
  for (const std::string &line : lines) {
    if (!joined.empty() && line.starts_with(kStray) && joined.back().starts_with(kStray))
      joined.back() += line.substr(kStray.size());
    else
      joined.push_back(line);
  }
  return joined;
}

constexpr DeviceKind kKinds[] = {DeviceKind::Bcr, DeviceKind::Hht, DeviceKind::Jvk,
                                 DeviceKind::Mzn, DeviceKind::Krz4820, DeviceKind::Krz5820};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  InputReader input(data, size);
  DeviceConfig config = defaultConfig(kKinds[input.byte() % 6]);
  const FaultPlan faults = Faults(input.byte());
  const uint32_t seed = input.byte() | 1u;
  const std::vector<uint8_t> stream = input.rest();
  // The host changes its rate with the device (speed negotiation); here every
  // piece is heard, so the pieces alone decide.
  config.anyRate = true;

  const Outcome whole = Run(config, faults, stream, 0);
  const Outcome pieces = Run(config, faults, stream, seed);
  FUZZ_CHECK(whole.answers == pieces.answers);
  FUZZ_CHECK(JoinStrayRuns(whole.transcript) == JoinStrayRuns(pieces.transcript));
  FUZZ_CHECK(whole.flash == pieces.flash);
  FUZZ_CHECK(whole.hungUp == pieces.hungUp);
  return 0;
}
