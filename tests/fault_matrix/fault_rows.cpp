/*
 * Turns a clean run's transcript into the place and options for an injected fault. Lines starting
 * "H> " are frames the device heard, and "D> " lines are its answers. Locate numbers the heard
 * frames and the acknowledged ones to find a described frame, and FaultOptions turns that position
 * into devsim options. HeardFrames and Excerpt read the same transcript for checks and failure
 * output.
 */
#include "fault_matrix/fault_rows.h"

namespace fault_matrix {

const char *FaultName(Fault f) {
  switch (f) {
    case Fault::Noise: return "Noise";
    case Fault::HangUp: return "HangUp";
    case Fault::NoAck: return "NoAck";
    case Fault::NakThenSilence: return "NakThenSilence";
    case Fault::NakOnce: return "NakOnce";
    case Fault::NakEveryTry: return "NakEveryTry";
  }
  return "?";
}

namespace {
bool Matches(const std::string &frame, const FrameMatch &m) {
  // The prefix must sit at position 0; a hex_length of 0 accepts any length.
  return frame.rfind(m.prefix, 0) == 0 && (m.hex_length == 0 || frame.size() == m.hex_length);
}
}  // namespace

StepPosition Locate(const std::vector<std::string> &transcript, const FrameMatch &match) {
  // Number every heard frame and note which were answered with a lone 06.
  struct Heard {
    std::string hex;
    bool acked = false;
  };
  std::vector<Heard> heard;
  bool awaiting_answer = false;
  for (const std::string &line : transcript) {
    if (line.rfind("H> ", 0) == 0) {
      heard.push_back({line.substr(3)});
      awaiting_answer = true;
    } else if (line.rfind("D> ", 0) == 0 && awaiting_answer) {
      // Only the first answer after a frame counts, and only an exact "D> 06" marks it
      // acknowledged.
      heard.back().acked = line == "D> 06";
      awaiting_answer = false;
    }
  }
  std::vector<int> hits;
  for (size_t i = 0; i < heard.size(); ++i)
    if (Matches(heard[i].hex, match)) hits.push_back(static_cast<int>(i));
  if (hits.empty()) return {};
  // With three hits, occurrence -1 gives n = 2 (the last) and occurrence 1 gives n = 0; occurrence
  // 0 or out of range returns a position that is not found.
  int n = match.occurrence < 0 ? static_cast<int>(hits.size()) + match.occurrence : match.occurrence - 1;
  if (n < 0 || n >= static_cast<int>(hits.size())) return {};
  const int index = hits[static_cast<size_t>(n)];
  StepPosition at;
  at.frame = index + 1;
  if (heard[static_cast<size_t>(index)].acked) {
    // Acknowledged frames up to and including this one are counted; an unacknowledged frame keeps
    // ack at 0.
    for (int i = 0; i <= index; ++i) at.ack += heard[static_cast<size_t>(i)].acked ? 1 : 0;
  }
  return at;
}

std::vector<std::string> HeardFrames(const std::vector<std::string> &transcript) {
  std::vector<std::string> frames;
  for (const std::string &line : transcript)
    if (line.rfind("H> ", 0) == 0) frames.push_back(line.substr(3));
  return frames;
}

std::vector<std::string> FaultOptions(Fault f, const StepPosition &at, int tries) {
  // The acknowledgement numbers of the frame and of its resends.
  auto acks = [&](int from, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
      if (i > 0) list += ',';
      list += std::to_string(at.ack + from + i);
    }
    return list;
  };
  switch (f) {
    case Fault::Noise: return {"--noise", acks(0, 1)};
    case Fault::HangUp: return {"--hangup", std::to_string(at.frame)};
    case Fault::NoAck: return {"--no-ack", acks(0, tries)};
    case Fault::NakThenSilence:
      if (tries == 1) return {"--nak", acks(0, 1)};
      // With tries 3 and ack 4 this yields --nak 4,5 --no-ack 6.
      return {"--nak", acks(0, tries - 1), "--no-ack", acks(tries - 1, 1)};
    case Fault::NakOnce: return {"--nak", acks(0, 1)};
    case Fault::NakEveryTry: return {"--nak", acks(0, tries)};
  }
  return {};
}

std::string Excerpt(const std::vector<std::string> &transcript, size_t limit) {
  std::string text;
  for (size_t i = 0; i < transcript.size() && i < limit; ++i) {
    const std::string &line = transcript[i];
    // Lines over 100 characters are cut to 100 and end in "...".
    text += (line.size() > 100 ? line.substr(0, 100) + "..." : line) + "\n";
  }
  return text;
}

}  // namespace fault_matrix
