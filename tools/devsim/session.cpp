/*
 * Turns the host's byte stream into device exchanges. receive checks the line rate, appends bytes
 * to pending_ and asks parseFrame for whole frames in a loop; good frames go to handleFrame, which
 * gets the model's response, applies the fault plan and queues Answers. idle and dropIncomplete
 * discard a partial frame after the time-out or when the line closes, and pendingSince tells the
 * caller when that time-out is due. The counters frames_ and acknowledgements_ drive the fault
 * plan, and hungUp_ stops all further input.
 */
#include "session.h"

#include <string>

namespace devsim {

Session::Session(DeviceConfig config, FaultPlan faults, FlashModel flash, Transcript& transcript,
                 std::chrono::milliseconds frameTimeout)
    : config_(std::move(config)),
      faults_(std::move(faults)),
      flash_(std::move(flash)),
      transcript_(transcript),
      frameTimeout_(frameTimeout),
      state_(initialState(config_)) {}

std::vector<Answer> Session::receive(std::span<const std::uint8_t> bytes, int hostRate, Clock::time_point now) {
  std::vector<Answer> answers;
  // After a hang-up, input is ignored for the rest of the session.
  if (hungUp_ || bytes.empty()) return answers;
  // Bytes heard at the wrong rate are rejected as a whole and never buffered, so they cannot
  // corrupt a later frame.
  if (!config_.anyRate && hostRate != state_.rate) {
    transcript_.rejected("wrong-rate " + std::to_string(hostRate), bytes);
    return answers;
  }
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  lastByte_ = now;
  const Dialect dialect = dialectOf(config_.kind);
  while (!pending_.empty() && !hungUp_) {
    ParseResult r = parseFrame(pending_, dialect);
    // A partial frame stays in pending_ for the next call or for idle's time-out.
    if (r.status == ParseStatus::NeedMore) break;
    const std::span<const std::uint8_t> used(pending_.data(), r.used);
    if (r.status == ParseStatus::Bad) {
      transcript_.rejected(r.reason, used);
    } else {
      handleFrame(r.frame, answers);
    }
    // The erase comes after logging, because `used` points into pending_ and would be invalid
    // afterwards.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(r.used));
  }
  // Bytes that followed the frame causing the hang-up are discarded unheard.
  if (hungUp_) pending_.clear();
  return answers;
}

bool Session::pendingSince(Clock::time_point& since) const {
  if (pending_.empty()) return false;
  since = lastByte_;
  return true;
}

void Session::idle(Clock::time_point now) {
  if (!pending_.empty() && now - lastByte_ >= frameTimeout_) {
    transcript_.rejected("incomplete", pending_);
    pending_.clear();
  }
}

void Session::dropIncomplete() {
  if (pending_.empty()) return;
  transcript_.rejected("incomplete", pending_);
  pending_.clear();
}

void Session::handleFrame(const Frame& frame, std::vector<Answer>& answers) {
  // Captured before respond() so the answer is sent at the old rate; a rate change applies only to
  // frames after this one.
  const int rateBefore = state_.rate;
  Response response = respond(config_, state_, flash_, frame);
  // A frame the model rejects is not counted, so fault positions count accepted frames only.
  if (!response.rejectReason.empty()) {
    transcript_.rejected(response.rejectReason, frame.raw);
    return;
  }
  ++frames_;
  transcript_.hostFrame(frame.raw);
  for (const auto& e : response.events) transcript_.event(e);

  // hangupAt 0 disables the fault. With hangupAt 3, the third accepted frame is logged and its
  // answer is never sent.
  if (faults_.hangupAt != 0 && frames_ == faults_.hangupAt) {
    transcript_.event("fault hang-up at frame " + std::to_string(frames_));
    hungUp_ = true;
    return;
  }

  Bytes out = std::move(response.bytes);
  if (response.acknowledgement) {
    // Counted from 1 over responses flagged as acknowledgements only, which is the numbering
    // ackFaultFor receives.
    ++acknowledgements_;
    const std::string which = " at acknowledgement " + std::to_string(acknowledgements_);
    switch (ackFaultFor(faults_, acknowledgements_)) {
      case AckFault::None:
        break;
      case AckFault::NoAck:
        transcript_.event("fault no-ack" + which);
        out.clear();
        break;
      case AckFault::Nak:
        transcript_.event("fault nak" + which);
        out = {kNak};
        break;
      case AckFault::Noise:
        transcript_.event("fault noise" + which);
        // Noise precedes the real answer rather than replacing it.
        out.insert(out.begin(), faults_.noiseBytes.begin(), faults_.noiseBytes.end());
        break;
    }
  }
  // Checked after the acknowledgement faults and overriding them. With silentFrom 5, frames 5
  // onward get no answer, and an event is logged only when something is suppressed.
  if (faults_.silentFrom != 0 && frames_ >= faults_.silentFrom && !out.empty()) {
    transcript_.event("fault silent at frame " + std::to_string(frames_));
    out.clear();
  }
  if (!out.empty()) {
    transcript_.deviceAnswer(out);
    answers.push_back(Answer{std::move(out), rateBefore});
  }
  // A rateAfter of 0 means the response leaves the rate alone.
  if (response.rateAfter != 0 && response.rateAfter != state_.rate) {
    state_.rate = response.rateAfter;
    transcript_.event("line rate changed to " + std::to_string(state_.rate));
  }
}

}  // namespace devsim
