// BCR and HHT download: the S2 file as one memory image, checked against the
// device's ROM, erased sector by sector and sent as acknowledged data blocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "dos/clock.h"
#include "link/device_link.h"
#include "link/frames.h"
#include "link/maintenance.h"
#include "link/serial_port.h"
#include "loader/compatibility.h"
#include "loader/download_steps.h"
#include "loader/s2_image.h"
#include "shell/face.h"
#include "shell/globals.h"

namespace {

constexpr uint32_t kSectorSize = 0x4000;
constexpr uint32_t kHhtFlashBase = 0x200000;
constexpr uint32_t kSkipStart = 0x80C000;  // never sent to a device
constexpr uint32_t kSkipEnd = 0x810000;
constexpr int16_t kLastSector = 7;           // codes from 8 on are other XLT frames
constexpr int32_t kProbeWaitMs = 600;
constexpr unsigned kSpeedCommandPauseMs = 20;
constexpr unsigned kHhtPreparePauseMs = 10;

// Configured line settings back when a BCR download ends, whichever way.
struct ConfiguredLineOnExit {
  ~ConfiguredLineOnExit() { PortSetGreenleaf(port, baudrate, parity, word_length, stop_bits); }
};

// "WC" answered with a character below 0x80 within the probe time.
bool ProbeAnswers() {
  ClearRXBuffer(port);
  SendMenuCommand("WC");
  int c = ReadCharTimed(port, kProbeWaitMs);
  return c >= 0 && c < 0x80;
}

void SwitchTo38400() {
  SendMenuCommand("WD");
  dos::delay(kSpeedCommandPauseMs);
  SendMenuCommand("**");
  dos::delay(kSpeedCommandPauseMs);
  SetDeviceRate(38400);
}

// Moves the reader to the fastest rate it takes; false when it stopped answering.
bool NegotiateBcrSpeed() {
  SetDeviceRate(9600);
  if (ProbeAnswers()) {
    SendMenuCommand("K8");
    if (GetFeedback() != 0) return false;
    SwitchTo38400();
    if (!ProbeAnswers()) SetDeviceRate(9600);
    return true;
  }
  SetDeviceRate(10472);
  SendMenuCommand("WC");
  if (GetFeedback() != 0) return false;
  SendMenuCommand("KZ");
  int c = ReadCharTimed(port, kProbeWaitMs);
  if (c < 0) return false;  // silent: nothing more to say to it
  if (c == ACK) SwitchTo38400();
  return true;
}

int16_t SectorOf(uint32_t address, uint32_t base) {
  uint32_t sector = address >= base ? (address - base) / kSectorSize : 0;
  return static_cast<int16_t>(std::min<uint32_t>(sector, kLastSector));
}

bool EraseBcr(ProgressText &window) {
  int16_t first = SectorOf(min_address, BCRBase);
  int16_t last = SectorOf(max_address, BCRBase);
  // Sectors 0 to 2 form the loader's own area: erased as one, never beyond.
  if (first <= 2) return EraseMultipleSectors(0, 2, &window) == 0;
  return EraseMultipleSectors(first, last, &window) == 0;
}

bool EraseHht(ProgressText &window) {
  int16_t first = SectorOf(min_address, kHhtFlashBase);
  int16_t last = SectorOf(max_address, kHhtFlashBase);
  for (int16_t s = first; s <= last; ++s) {
    EraseSector(static_cast<uint8_t>(s), &window);
    if (GetFeedback() != 0) return false;
  }
  return true;
}

// Sends the image as 128-byte blocks, each acknowledged before the next.
bool SendBlocks(const MemoryImage &image, ProgressText &window) {
  const uint32_t size = max_address - min_address;
  double last_shown = 0;
  uint8_t data[XLT_BLOCK_DATA];
  for (uint64_t offset = 0; offset <= size; offset += XLT_BLOCK_DATA) {
    const uint32_t address = min_address + static_cast<uint32_t>(offset);
    if (address >= kSkipStart && address < kSkipEnd) continue;
    std::memset(data, 0xFF, sizeof data);
    if (const uint8_t *from = GetPointeratIndex(image, static_cast<uint32_t>(offset)))
      std::memcpy(data, from, std::min<uint64_t>(XLT_BLOCK_DATA, image.size() - offset));

    const double percent = size ? static_cast<double>(offset) / size * 100.0 : 100.0;
    if (percent >= last_shown + 1) {
      last_shown = percent;
      char text[40];
      std::snprintf(text, sizeof text, "%.0f %% ready\n\n", std::min(percent, 100.0));
      std::string shown = text;
      if (DEBUG) shown += MemoryLine();
      ShowProgress(window, shown.c_str());
    }
    if (GetFeedback() != 0) return false;  // of the start frame or the block before
    SendFrame(XltDataBlock(address, data));
  }
  return GetFeedback() == 0;
}

// One pass from the repeat point: false when the download stopped.
bool DownloadOnce(const MemoryImage &image, ProgressText &window) {
  if (CheckCompatibility(image, image.size(), min_address, download_mode) != 0) return false;
  ShowProgress(window, "Erasing");
  // Nothing received before counts as the acknowledgement of the first frame
  // (the BCR's speed probe empties the buffer itself before its "WC").
  ClearRXBuffer(port);
  if (download_mode == BCR) {
    if (!NegotiateBcrSpeed() || !EraseBcr(window)) return false;
  } else if (!EraseHht(window)) {
    return false;
  }

  char text[80];
  std::snprintf(text, sizeof text, "Erase ready\nStarting downloading %lu bytes",
                static_cast<unsigned long>(image.size()));
  ShowProgress(window, text);
  SendFrame(XltStartFrame());
  ShowProgress(window, "0 % ready");
  if (!SendBlocks(image, window)) return false;
  SendFrame(XltEndFrame());
  if (GetFeedback() != 0) return false;
  ShowProgress(window, "100 % ready");

  if (download_mode == BCR) {
    SendReset();
    PortSetGreenleaf(port, baudrate, parity, word_length, stop_bits);
  } else {
    SendTime();
    if (GetFeedback() != 0) return false;
    SendReset();
  }
  return true;
}

}  // namespace

void DownloadImage(UniqueFile file, ProgressText &window) {
  MemoryImage image;
  uint32_t size = 0;
  if (ConvS2_ToBin(file.get(), image, size, min_address, max_address) != 0) return;
  file.reset();
  ShowProgress(window, "Processing file");
  if (download_mode == HHT) {
    SendFrame(XltHhtPrepareFrame());
    dos::delay(kHhtPreparePauseMs);
  }
  // A BCR download that stops part-way leaves the reader at a faster rate; the
  // port goes back to the configured one either way.
  std::optional<ConfiguredLineOnExit> restore_line;
  if (download_mode == BCR) restore_line.emplace();
  do {
    if (!DownloadOnce(image, window)) return;
    EndBeep();
  } while (AskRepeat());
}
