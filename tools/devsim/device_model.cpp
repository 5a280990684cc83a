/*
 * Turns one decoded frame into the device's answer. respond routes each frame by its kind and the
 * device kind to the menu, XLT, MZN-command or record handler. Each handler builds a Response
 * holding reply bytes, transcript events, a reject reason or a later rate change. Handlers change
 * DeviceState (pending 38400 switch, TKL flag, model setting, O/S presence) and erase or write the
 * FlashModel, so frames must be passed in the order they arrived. initialState seeds the state
 * from the config, and versionLines and settingsDump build the "Z1" and "Z3" replies from config
 * and state together.
 */
#include "device_model.h"

#include <cstdio>

namespace devsim {
namespace {

constexpr int kFastRate = 38400;

bool isBcrOrHht(DeviceKind k) { return k == DeviceKind::Bcr || k == DeviceKind::Hht; }
bool isJvkOrMzn(DeviceKind k) { return k == DeviceKind::Jvk || k == DeviceKind::Mzn; }
// These two split the families: DLE STX frames (MZN commands and records) against XLT hex data
// blocks; respond refuses a frame sent to the wrong family.
bool takesDleFrames(DeviceKind k) { return isJvkOrMzn(k) || k == DeviceKind::Krz5820; }
bool takesDataBlocks(DeviceKind k) { return isBcrOrHht(k) || k == DeviceKind::Krz4820; }

// Every line gets a CR, the last one too; an empty list gives empty bytes, which means no answer.
Bytes linesReply(const std::vector<std::string>& lines) {
  Bytes out;
  for (const auto& line : lines) {
    out.insert(out.end(), line.begin(), line.end());
    out.push_back(kCr);
  }
  return out;
}

// The acknowledgement flag marks the single-ACK answers, so fault injection can count them.
Response ack() {
  Response r;
  r.bytes = {kAck};
  r.acknowledgement = true;
  return r;
}

Response rejected(const char* reason) {
  Response r;
  r.rejectReason = reason;
  return r;
}

std::string hex6(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", v);
  return buf;
}

void eraseEvent(Response& r, FlashModel& flash, const char* unit, unsigned number, std::uint32_t address,
                std::uint32_t length) {
  // The event is always logged; a suffix is added only when the clipped count differs from the
  // length, e.g. a 0x4000 sector with 0x1000 bytes inside gives "(partly outside flash)".
  const std::uint32_t inside = eraseRange(flash, address, length);
  std::string text = std::string("erase ") + unit + " " + std::to_string(number) + " at " + hex6(address) +
                     " size " + hex6(length);
  if (inside != length) text += inside == 0 ? " (outside flash)" : " (partly outside flash)";
  r.events.push_back(text);
}

void writeEvent(Response& r, FlashModel& flash, std::uint32_t address, const Bytes& data) {
  // A fully stored write adds no event; only a write clipped by the flash is reported.
  const std::uint32_t stored = writeBytes(flash, address, data);
  if (stored != data.size()) {
    r.events.push_back("write at " + hex6(address) + " size " + std::to_string(data.size()) +
                       (stored == 0 ? " outside flash" : " partly outside flash"));
  }
}

std::string clockText(unsigned yy, unsigned mo, unsigned dd, unsigned hh, unsigned mi, unsigned ss) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "clock set %02u-%02u-%02u %02u:%02u:%02u", yy, mo, dd, hh, mi, ss);
  std::string text = buf;
  // Out-of-range fields are only flagged in the text; the frame is still acknowledged.
  if (mo < 1 || mo > 12 || dd < 1 || dd > 31 || hh > 23 || mi > 59 || ss > 59) text += " (invalid)";
  return text;
}

void resetState(const DeviceConfig& config, DeviceState& state, Response& r) {
  r.events.push_back("reset");
  // A reset drops any armed 38400 switch and returns to the configured rate, asking for a change
  // only when the current rate differs.
  state.pendingFast = false;
  if (state.rate != config.rate) r.rateAfter = config.rate;
}

Response menuCommand(const DeviceConfig& config, DeviceState& state, const Frame& frame) {
  const std::string& cmd = frame.menu;
  const DeviceKind kind = config.kind;
  Response r;
  // Every kind answers Z1; respond has already refused other menu commands for KRZ, JVK and MZN.
  if (cmd == "Z1") {
    r.bytes = linesReply(versionLines(config, state));
    return r;
  }
  if (isBcrOrHht(kind)) {
    if (cmd == "ZY") {
      r.bytes = linesReply(config.zyLines);
      return r;
    }
    if (cmd == "*0") {
      r.bytes = linesReply({config.romString});
      return r;
    }
    if (cmd == "Z3") {
      r.bytes = settingsDump(state.modelSetting);
      return r;
    }
    if (cmd == "U2") {
      state.modelSetting = '0';
      r.bytes = linesReply({"U2 OK"});
      r.events.push_back("settings to defaults");
      return r;
    }
    if (cmd == "TK") {
      // Only model 'A' changes the setting; other models still answer "TK OK" and log the event.
      if (config.readerModel == 'A') state.modelSetting = '1';
      r.bytes = linesReply({"TK OK"});
      r.events.push_back("TK setting changed");
      return r;
    }
  }
  if (kind == DeviceKind::Bcr) {
    if (cmd == "WC") return ack();
    // With fast38400 both commands are acknowledged and arm the switch. Without it "K8" is still
    // acknowledged, but "KZ" gets the configured kzAnswer byte, or nothing.
    if (cmd == "K8" || cmd == "KZ") {
      if (config.fast38400) {
        state.pendingFast = true;
        return ack();
      }
      if (cmd == "K8") return ack();
      if (config.kzAnswer) r.bytes = {*config.kzAnswer};
      return r;
    }
    // WD gets no answer; the rate switch waits for "**".
    if (cmd == "WD") return r;
    if (cmd == "**") {
      if (state.pendingFast) {
        state.pendingFast = false;
        // The new rate applies only after this empty answer, and only when K8/KZ armed it; a
        // second "**" changes nothing.
        r.rateAfter = kFastRate;
      }
      return r;
    }
    if (cmd == "//" || cmd == "/$") {
      // "//" enables TKL and "/$" disables it; the flag shows in the fourth Z1 line.
      state.tklEnabled = cmd == "//";
      r.events.push_back(state.tklEnabled ? "TKL enabled" : "TKL disabled");
      return r;
    }
  }
  return rejected("unknown-command");
}

Response xltFrame(const DeviceConfig& config, DeviceState& state, FlashModel& flash, const Frame& frame) {
  if (config.kind == DeviceKind::Krz5820) {
    // The 5820 hears the loader's prepare command during the probe and ignores it.
    if (frame.kind == FrameKind::XltCommand && frame.code == kXltPrepare && frame.digits.empty()) return {};
    return rejected("unexpected-frame");
  }
  if (frame.kind == FrameKind::XltErase) {
    Response r = ack();
    // Sector n lies at flashBase + n * sectorSize; e.g. code 0x0C with base 0x800000 and 0x4000
    // sectors erases from 0x830000 for 0x4000 bytes.
    eraseEvent(r, flash, "sector", frame.code, config.flashBase + frame.code * config.sectorSize, config.sectorSize);
    return r;
  }
  // Only the date/time frame carries digits; the parser guarantees twelve ASCII digits, read in
  // pairs as yy mo dd hh mi ss.
  if (!frame.digits.empty()) {
    const auto two = [&](std::size_t at) {
      return static_cast<unsigned>((frame.digits[at] - '0') * 10 + (frame.digits[at + 1] - '0'));
    };
    Response r = ack();
    r.events.push_back(clockText(two(0), two(2), two(4), two(6), two(8), two(10)));
    return r;
  }
  switch (frame.code) {
    case kXltStart: {
      Response r = ack();
      r.events.push_back("download start");
      return r;
    }
    case kXltEnd: {
      Response r = ack();
      r.events.push_back("download end");
      return r;
    }
    case kXltReset: {
      Response r = ack();
      resetState(config, state, r);
      return r;
    }
    // Prepare is heard but gets no answer.
    case kXltPrepare:
      return {};
    default:
      return rejected("unknown-command");
  }
}

Response mznFrame(const DeviceConfig& config, DeviceState& state, FlashModel& flash, const Frame& frame) {
  switch (frame.code) {
    case kMznErase: {
      // Block numbers from 8 on count 64 KB blocks on a 64 KB-block flash (the hosts add 8).
      const unsigned wire = frame.data.at(0);
      const std::uint32_t block = config.eraseBlock;
      // With 0x10000 blocks, wire 9 becomes block 1 at flashBase + 0x10000; wire 0..7, or any
      // other block size, is used as sent.
      const unsigned number = (block == 0x10000 && wire >= 8) ? wire - 8 : wire;
      Response r = ack();
      eraseEvent(r, flash, "block", number, config.flashBase + number * block, block);
      return r;
    }
    case kMznText: {
      Response r = ack();
      r.events.push_back("display \"" + printable(frame.data) + "\"");
      return r;
    }
    case kMznReset: {
      // An MZN answers reset with nothing; JVK and KRZ 5820 acknowledge it.
      Response r = config.kind == DeviceKind::Mzn ? Response{} : ack();
      resetState(config, state, r);
      return r;
    }
    case kMznDateTime: {
      Response r = ack();
      const Bytes& d = frame.data;
      // The six payload bytes are binary values, not digits; the parser requires exactly six.
      r.events.push_back(clockText(d[0], d[1], d[2], d[3], d[4], d[5]));
      return r;
    }
    case kMznFlashType: {
      // Only the MZN download and the 5820 loader ask; the answer is raw bytes, no ACK.
      if (config.kind == DeviceKind::Jvk) return rejected("unknown-command");
      Response r;
      r.bytes = config.flashTypeAnswer;
      return r;
    }
    default:
      return rejected("unknown-command");
  }
}

Response recordFrame(const DeviceConfig& config, DeviceState& state, FlashModel& flash, const Frame& frame) {
  // A record is acknowledged even when its write falls outside the flash; that only adds an event.
  Response r = ack();
  writeEvent(r, flash, frame.address, frame.data);
  if (config.kind == DeviceKind::Krz5820) {
    // The O/S counts as present while the byte at 0x20FFFF is 0x00: the loader's clear
    // frame writes 0xFF there and its start frame 0x00.
    constexpr std::uint32_t kOsFlag = 0x20FFFF;
    // Only data covering 0x20FFFF changes the flag; e.g. 256 bytes at 0x20FF00 hold it at index
    // 0xFF. The event is logged only when the flag flips.
    if (frame.address <= kOsFlag && kOsFlag < frame.address + frame.data.size()) {
      const bool present = frame.data[kOsFlag - frame.address] == 0x00;
      if (present != state.osPresent) r.events.push_back(present ? "O/S started" : "O/S cleared");
      state.osPresent = present;
    }
  }
  return r;
}

}  // namespace

DeviceState initialState(const DeviceConfig& config) {
  DeviceState s;
  s.rate = config.rate;
  s.tklEnabled = config.tklEnabled;
  s.osPresent = config.osPresent;
  return s;
}

std::vector<std::string> versionLines(const DeviceConfig& config, const DeviceState& state) {
  // z1Override replaces the generated lines for every kind.
  if (!config.z1Override.empty()) return config.z1Override;
  switch (config.kind) {
    case DeviceKind::Bcr:
      return {config.romVersion, config.extVersion, config.tklVersion, state.tklEnabled ? "Enabled" : "Disabled"};
    case DeviceKind::Hht:
      return {config.romVersion, config.tklVersion};
    case DeviceKind::Jvk:
    case DeviceKind::Mzn:
      return {config.osVersion, config.romVersion};
    case DeviceKind::Krz4820:
      return {config.krzVersion};
    case DeviceKind::Krz5820:
      // The 5820 gives the version with its O/S while the record-driven O/S flag is on, else the
      // bare ROM version.
      return {state.osPresent ? config.krzVersion : config.krzRomVersion};
  }
  return {};
}

Bytes settingsDump(char modelSetting) {
  // Lines of 48 characters: each takes 50 places in the host's area (LF and NUL), so index
  // 621 is character 21 of line 12.
  constexpr std::size_t kLineLength = 48;
  constexpr std::size_t kLines = 15;
  constexpr std::size_t kAreaStride = kLineLength + 2;
  Bytes out;
  for (std::size_t line = 0; line < kLines; ++line) {
    char head[8];
    std::snprintf(head, sizeof head, "S%02zu=", line);
    std::string text = head;
    while (text.size() < kLineLength) text.push_back(static_cast<char>('0' + (text.size() * 7 + line) % 2));
    // The index is mapped back with the host's stride of 50, not the 49 bytes (48 plus CR) this
    // dump sends per line.
    if (line == kModelSettingAreaIndex / kAreaStride) text[kModelSettingAreaIndex % kAreaStride] = modelSetting;
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(kCr);
  }
  return out;
}

Response respond(const DeviceConfig& config, DeviceState& state, FlashModel& flash, const Frame& frame) {
  switch (frame.kind) {
    case FrameKind::Menu:
      // KRZ, JVK and MZN devices know only Z1 among menu commands.
      if (config.kind == DeviceKind::Krz4820 || config.kind == DeviceKind::Krz5820 || isJvkOrMzn(config.kind)) {
        if (frame.menu != "Z1") return rejected("unknown-command");
      }
      return menuCommand(config, state, frame);
    case FrameKind::XltCommand:
    case FrameKind::XltErase:
      return xltFrame(config, state, flash, frame);
    case FrameKind::XltDataBlock: {
      // Data blocks are stored like records, but without the KRZ 5820 O/S tracking.
      if (!takesDataBlocks(config.kind)) return rejected("unexpected-frame");
      Response r = ack();
      writeEvent(r, flash, frame.address, frame.data);
      return r;
    }
    case FrameKind::MznCommand:
      if (!takesDleFrames(config.kind)) return rejected("unexpected-frame");
      return mznFrame(config, state, flash, frame);
    case FrameKind::Record:
      if (!takesDleFrames(config.kind)) return rejected("unexpected-frame");
      return recordFrame(config, state, flash, frame);
  }
  return rejected("unknown-command");
}

}  // namespace devsim
