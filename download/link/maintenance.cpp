// Building blocks of the maintenance commands and of the download: erasing
// sectors, resetting the device, sending the clock, the TKL application state.
#include "link/maintenance.h"

#include <cstdio>
#include <cstring>

#include "dos/clock.h"
#include "link/device_link.h"
#include "link/serial_port.h"
#include "shell/face.h"
#include "shell/globals.h"

namespace {

// While this is null, CurrentDateTime reads the DOS clock.
FrameDateTime (*date_time_source)() = nullptr;

// JVK and MZN share the MZN frame layouts.
bool MznFrames() { return download_mode == JVK || download_mode == MZN; }

}  // namespace

void SetDateTimeSource(FrameDateTime (*source)()) { date_time_source = source; }

FrameDateTime CurrentDateTime() {
  if (date_time_source) return date_time_source();
  dos::DosDateTime now = dos::now();
  return FrameDateTime{now.date.year, now.date.month,  now.date.day,
                       now.time.hour, now.time.minute, now.time.second};
}

void EraseSector(uint8_t sector, ProgressText *box) {
  if (box) {
    char text[32];
    std::snprintf(text, sizeof text, "Erasing block %i", sector);
    box->ChangeText(text);
  }
  // Only MZN has its own erase frame; JVK falls through to the XLT erase frame.
  if (download_mode == MZN) {
    SendFrame(MznEraseBlockFrame(sector));
    return;
  }
  if (download_mode == HHT) {
    SendFrame(XltHhtPrepareFrame());
    dos::delay(HHT_PAUSE_MS);
  }
  SendFrame(XltEraseSectorFrame(sector));
}

int EraseMultipleSectors(int16_t first, int16_t last, ProgressText *box) {
  // The loop counter is an int, so first > last runs no iteration.
  for (int sector = first; sector <= last; ++sector) {
    EraseSector(static_cast<uint8_t>(sector), box);
    // Stops at the first missing acknowledgement, and the later sectors stay unerased.
    if (GetFeedback() != 0) return 1;
  }
  return 0;
}

int SendReset() {
  // Both buffers are emptied so that stale bytes or acknowledgements do not mix with the reset.
  ClearRXBuffer(port);
  ClearTXBufferGreenleaf(port);
  if (MznFrames()) {
    int written = WriteBufferGreenleaf(port, MznResetFrame());
    // Only JVK waits for an answer; MZN returns 1 only when the write reports a negative result.
    if (download_mode == JVK) return GetFeedback();
    return written < 0 ? 1 : 0;
  }
  SendFrame(XltResetFrame());
  return GetFeedback();
}

void SendTime() {
  FrameDateTime now = CurrentDateTime();
  SendFrame(MznFrames() ? MznDateTimeFrame(now) : XltDateTimeFrame(now));
}

int GetTKLStatus() {
  char lines[MENU_REPLY_SIZE] = {};
  if (GetMenuResponse("Z1", lines) != 0) return 0;
  // The fourth reply line starts at 3 × MENU_LINE_STRIDE. A failed query returns 0, the same as
  // "Disabled\n".
  return std::strcmp(lines + 3 * MENU_LINE_STRIDE, "Enabled\n") == 0 ? 1 : 0;
}

void SetTKLStatus(int enable) { SendMenuCommand(enable ? "//" : "/$"); }

SectorRange TklProgramSectors(int16_t mode) {
  // BCR uses program sectors 5..6, data sector 7 and interpreter sector 4; HHT uses program
  // sectors 4..7 and interpreter sectors 0..3.
  if (mode == BCR) return {true, 5, 6};
  if (mode == HHT) return {true, 4, 7};
  return {};
}

SectorRange TklDataSectors(int16_t mode) {
  if (mode == BCR) return {true, 7, 7};
  return {};
}

SectorRange InterpreterSectors(int16_t mode) {
  if (mode == BCR) return {true, 4, 4};
  if (mode == HHT) return {true, 0, 3};
  return {};
}

// Every family gets all eight erase codes, 0..7.
SectorRange WholeFlashSectors(int16_t) { return {true, 0, 7}; }
