// A device session fed byte streams directly: line rate, fault injection and the transcript.
#include <gtest/gtest.h>

#include "host_frames.h"
#include "session.h"

#include <random>

using namespace devsim;
namespace hf = host_frames;
using namespace std::chrono_literals;

namespace {

struct Fixture {
  explicit Fixture(DeviceKind kind, FaultPlan faults = {}, DeviceConfig* override = nullptr)
      : config(override ? *override : defaultConfig(kind)) {
    transcript.captureTo(&lines);
    session = std::make_unique<Session>(config, std::move(faults), makeFlash(config.flashBase, config.flashSize),
                                        transcript, 100ms);
  }
  // The answer bytes to one write at `rate`.
  std::string send(const hf::Bytes& bytes, int rate) {
    std::string out;
    for (const auto& a : session->receive(bytes, rate, now)) out += hf::hex(a.bytes);
    return out;
  }
  DeviceConfig config;
  std::vector<std::string> lines;
  Transcript transcript;
  std::unique_ptr<Session> session;
  Clock::time_point now = Clock::now();
};

}  // namespace

TEST(Session, HearsOnlyItsOwnRate) {
  Fixture f(DeviceKind::Jvk);
  EXPECT_EQ(f.send(hf::menu("Z1"), 9600), "");
  EXPECT_EQ(f.lines.back(), "!! wrong-rate 9600 1B5A310D");
  EXPECT_NE(f.send(hf::menu("Z1"), 19200), "");
  EXPECT_EQ(f.lines[f.lines.size() - 2], "H> 1B5A310D");
}

// The BCR speed change as the host runs it: a reader that answers at 9600, and one that only
// answers at 10472; both go to 38400 and come back to their own rate on reset.
TEST(Session, BcrSpeedNegotiation) {
  {
    Fixture f(DeviceKind::Bcr);
    EXPECT_EQ(f.send(hf::menu("WC"), 9600), "06");
    EXPECT_EQ(f.send(hf::menu("K8"), 9600), "06");
    EXPECT_EQ(f.send(hf::menu("WD"), 9600), "");
    EXPECT_EQ(f.send(hf::menu("**"), 9600), "");
    EXPECT_EQ(f.session->state().rate, 38400);
    EXPECT_EQ(f.send(hf::menu("WC"), 38400), "06");
    EXPECT_EQ(f.send(hf::xlt(0x0A), 38400), "06");
    EXPECT_EQ(f.session->state().rate, 9600);
    EXPECT_EQ(f.lines.back(), "-- line rate changed to 9600");
  }
  {
    DeviceConfig c = defaultConfig(DeviceKind::Bcr);
    c.rate = 10472;
    Fixture f(DeviceKind::Bcr, {}, &c);
    EXPECT_EQ(f.send(hf::menu("WC"), 9600), "");
    EXPECT_EQ(f.send(hf::menu("WC"), 10472), "06");
    EXPECT_EQ(f.send(hf::menu("KZ"), 10472), "06");
    f.send(hf::menu("WD"), 10472);
    f.send(hf::menu("**"), 10472);
    EXPECT_EQ(f.session->state().rate, 38400);
  }
  {
    // Refusing 38400: "KZ" gets another byte and the line stays at 10472.
    DeviceConfig c = defaultConfig(DeviceKind::Bcr);
    c.rate = 10472;
    c.fast38400 = false;
    Fixture f(DeviceKind::Bcr, {}, &c);
    EXPECT_EQ(f.send(hf::menu("KZ"), 10472), "15");
    f.send(hf::menu("**"), 10472);
    EXPECT_EQ(f.session->state().rate, 10472);
    c.kzAnswer.reset();
    Fixture silent(DeviceKind::Bcr, {}, &c);
    EXPECT_EQ(silent.send(hf::menu("KZ"), 10472), "");
  }
}

TEST(Session, AcknowledgementFaults) {
  FaultPlan plan;
  plan.noAck = {2};
  plan.nak = {3};
  plan.noise = {4};
  plan.noiseBytes = {0xAA, 0x55};
  Fixture f(DeviceKind::Hht, plan);
  EXPECT_EQ(f.send(hf::menu("Z1"), 9600).empty(), false);  // not an acknowledged frame
  EXPECT_EQ(f.send(hf::xlt(0), 9600), "06");                // acknowledgement 1
  EXPECT_EQ(f.send(hf::xlt(1), 9600), "");                  // 2: none
  EXPECT_EQ(f.send(hf::xlt(2), 9600), "15");                // 3: NAK
  EXPECT_EQ(f.send(hf::xlt(3), 9600), "AA5506");            // 4: noise first
  EXPECT_EQ(f.send(hf::xlt(4), 9600), "06");
  const std::vector<std::string> expected = {
      "H> 1B584C54010D", "-- erase sector 1 at 204000 size 004000", "-- fault no-ack at acknowledgement 2"};
  const auto it = std::search(f.lines.begin(), f.lines.end(), expected.begin(), expected.end());
  EXPECT_NE(it, f.lines.end());
  EXPECT_NE(std::find(f.lines.begin(), f.lines.end(), "D> AA5506"), f.lines.end());
}

TEST(Session, SilentFromAndHangup) {
  FaultPlan silent;
  silent.silentFrom = 3;
  Fixture f(DeviceKind::Bcr, silent);
  EXPECT_EQ(f.send(hf::menu("WC"), 9600), "06");                // frame 1
  EXPECT_TRUE(f.send(hf::menu("*0"), 9600).size() > 0);         // frame 2
  EXPECT_EQ(f.send(hf::menu("Z1"), 9600), "");                  // frame 3
  EXPECT_EQ(f.send(hf::xlt(0), 9600), "");                      // frame 4: still erases
  EXPECT_EQ(f.lines.back(), "-- fault silent at frame 4");

  FaultPlan hang;
  hang.hangupAt = 2;
  Fixture h(DeviceKind::Mzn, hang);
  // Rejected frames do not count: the bad one between the two good ones is not frame 2.
  auto bad = hf::mznReset();
  bad.back() ^= 1;
  EXPECT_EQ(h.send(hf::concat({hf::mznText("a"), bad, hf::mznText("b"), hf::mznText("c")}), 19200), "06");
  EXPECT_TRUE(h.session->hungUp());
  EXPECT_EQ(h.lines.back(), "-- fault hang-up at frame 2");
  EXPECT_EQ(h.send(hf::mznText("d"), 19200), "");
}

TEST(Session, SplitFramesAndIncompleteOnes) {
  Fixture f(DeviceKind::Krz4820);
  const hf::Bytes start = hf::withCheck(hf::xlt(0x08));
  EXPECT_EQ(f.send(hf::Bytes(start.begin(), start.begin() + 3), 9600), "");
  EXPECT_EQ(f.send(hf::Bytes(start.begin() + 3, start.end()), 9600), "06");
  EXPECT_EQ(f.send(hf::Bytes{0x1B, 'X', 'L'}, 9600), "");
  f.session->idle(f.now + 50ms);
  EXPECT_EQ(f.lines.back(), "D> 06");
  f.session->idle(f.now + 150ms);
  EXPECT_EQ(f.lines.back(), "!! incomplete 1B584C");
  // The 4820 takes the loader's erase frame only with its check byte.
  EXPECT_EQ(f.send(hf::xlt(0x02), 9600), "");
  f.session->idle(f.now + 1s);
  EXPECT_EQ(f.lines.back(), "!! incomplete 1B584C54020D");
}

// Random bytes mixed with good frames, in random pieces: the session never crashes, keeps no
// more than one frame's worth of bytes waiting, and still answers the good frames after junk.
TEST(Session, SurvivesRandomStreams) {
  std::mt19937 rng(12345);
  const std::vector<hf::Bytes> good = {
      hf::menu("Z1"), hf::xlt(0), hf::withCheck(hf::xlt(0x08)), hf::dataBlock(0x200000, hf::Bytes(128, 0x10)),
      hf::mznText("x"), hf::mznErase(0x10), hf::mznDateTime(16, 16, 16, 16, 16, 16), hf::record(0x301010, {0x10}),
      hf::mznFlashType()};
  for (DeviceKind kind : {DeviceKind::Bcr, DeviceKind::Hht, DeviceKind::Jvk, DeviceKind::Mzn, DeviceKind::Krz4820,
                          DeviceKind::Krz5820}) {
    SCOPED_TRACE(kindName(kind));
    Fixture f(kind);
    const int rate = f.config.rate;
    for (int round = 0; round < 400; ++round) {
      hf::Bytes chunk;
      if (rng() % 2) {
        chunk = good[rng() % good.size()];
        if (rng() % 4 == 0) chunk.resize(rng() % chunk.size());  // cut short
        if (rng() % 4 == 0 && !chunk.empty()) chunk[rng() % chunk.size()] ^= std::uint8_t(1 + rng() % 255);
      } else {
        chunk.resize(rng() % 40);
        for (auto& b : chunk) b = std::uint8_t(rng() % 4 == 0 ? 0x10 : rng() % 4 == 0 ? 0x1B : rng());
      }
      f.send(chunk, rate);
      Clock::time_point since;
      if (f.session->pendingSince(since)) {
        f.now += 200ms;
        f.session->idle(f.now);
      }
      EXPECT_FALSE(f.session->pendingSince(since));
    }
    // After all that, a clean frame is still understood.
    EXPECT_NE(f.send(hf::menu("Z1"), f.session->state().rate), "");
  }
}
