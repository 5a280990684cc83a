// JVK and MZN download of an S2 file: O/S test, MZN block erase, then one
// record frame per S2 record with the progress shown on the device.
#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/clock.h"
#include "link/device_link.h"
#include "link/frames.h"
#include "link/maintenance.h"
#include "link/serial_port.h"
#include "loader/download_steps.h"
#include "loader/s2_image.h"
#include "loader/s2_markers.h"
#include "shell/face.h"
#include "shell/globals.h"
#include "tv/consts.h"

namespace {

constexpr uint32_t kMznFlashBase = 0x300000;
constexpr unsigned kEraseBlockPauseMs = 700;
constexpr unsigned kFlashSizePauseMs = 1000;

// An application file must name an O/S family and version the device runs.
bool OsAccepts(std::FILE *file) {
  char lines[MENU_REPLY_SIZE] = {};
  if (GetMenuResponse("Z1", lines) != 0) return false;
  const char *lf = static_cast<const char *>(std::memchr(lines, '\n', MENU_LINE_STRIDE));
  std::string version_line(lines, lf ? static_cast<size_t>(lf - lines) + 1 : strnlen(lines, MENU_LINE_STRIDE));
  std::string app_version, requirement;
  const char *refusal = nullptr;
  if (!get_jvk_mzn_compat(file, app_version, requirement)) {
    refusal = "Compatibility string not found";
  } else {
    switch (CompareOsVersion(version_line, requirement)) {
      case 1: refusal = "Application not compatible with OS"; break;
      case 2: refusal = "Need higher version of OS"; break;
      default: break;
    }
  }
  if (!refusal) return true;
  ErrorSignal();
  Tell(refusal, mfError);
  return false;
}

// Erases the MZN flash blocks the file's window range covers.
bool EraseMznBlocks(ProgressText &window) {
  int type = getflashtype();
  if (type == -1) return false;
  ClearRXBuffer(port);  // whatever followed the flash type answer is not an acknowledgement
  SendString("\fErasing");
  if (GetFeedback() != 0) return false;
  ShowProgress(window, "Erasing..");
  if (min_address > max_address) return true;  // no record in the flash window
  const uint32_t block = type == 2 ? 0x10000 : 0x4000;
  const uint32_t first = (min_address - kMznFlashBase) / block;
  const uint32_t last = (max_address - kMznFlashBase) / block;
  for (uint32_t b = first; b <= last; ++b) {
    EraseSector(static_cast<uint8_t>(type == 2 ? b + 8 : b), &window);
    dos::delay(kEraseBlockPauseMs);
    if (GetFeedback() != 0) return false;
  }
  return true;
}

bool SendProgress(const char *text) {
  SendString(text);
  return GetFeedback() == 0;
}

// Shows the percentage on the device and in the window.
bool ShowPercentage(long percent, ProgressText &window) {
  char text[40];
  std::snprintf(text, sizeof text, "\r%.0f %% ready.", static_cast<double>(std::min(percent, 100L)));
  if (!SendProgress(text)) return false;
  std::string shown = text + 1;
  if (DEBUG) shown += "\n" + MemoryLine();
  ShowProgress(window, shown.c_str());
  return true;
}

// One record frame: the address and data of the S2 line, DLE doubled.
bool SendRecord(const char *line) {
  uint32_t count = 0, address = 0;
  if (!ParseS2Record(line, count, address)) return false;
  uint8_t data[256];
  const uint32_t n = count - 4;
  // The frame's bytes are decoded as upper-case hex: a lower-case digit would
  // send wrong bytes to the device without a word, so such a line is invalid.
  for (uint32_t i = 4; i < 10 + 2 * n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(line[i])) && (line[i] < 'A' || line[i] > 'F')) return false;
  for (uint32_t i = 0; i < n; ++i) data[i] = Asc2Hex(line + 10 + 2 * i);
  const uint32_t wire_address = static_cast<uint32_t>(Asc2Hex(line + 4)) << 16 |
                                static_cast<uint32_t>(Asc2Hex(line + 6)) << 8 | Asc2Hex(line + 8);
  SendFrame(RecordFrame(wire_address, data, n));
  return true;
}

// Sends every record; false when the download stopped (message shown).
bool SendRecords(std::FILE *file, ProgressText &window) {
  char line[kS2LongLineChars + 1];
  const long records = static_cast<long>(nr_of_records);
  long left = records;
  long last_shown = 0;
  while (ReadS2Line(file, line, kS2LongLineChars)) {
    const unsigned char first = static_cast<unsigned char>(line[0]);
    if (first == 0xFF || first == 0x1A) break;
    if (first != 'S') {
      Tell("Invalid S2 record", mfError);
      return false;
    }
    if (line[1] == '2') {
      if (!SendRecord(line)) {
        Tell("Invalid S2 record", mfError);
        return false;
      }
      if (GetFeedback() != 0) return false;
    }
    --left;
    if (records == 0) continue;  // no S2 record: no percentage
    long percent = (records - left) * 100 / records;
    if (percent >= last_shown + 1) {
      last_shown = percent;
      if (!ShowPercentage(percent, window)) return false;
    }
  }
  return true;
}

// One pass from the repeat point: false when the download stopped.
bool DownloadOnce(std::FILE *file, ProgressText &window) {
  std::rewind(file);
  const bool os_file = download_mode == MZN && CheckForMznOS(file);
  if (!os_file && !OsAccepts(file)) return false;
  // The APPLICATION record was read from the file: scan it whole again, so the
  // records before it count and the erase covers them too.
  std::rewind(file);
  if (GetMinMaxAddress(file) != 0) return false;
  if (download_mode == MZN && !EraseMznBlocks(window)) return false;

  char text[64];
  const uint32_t flash_size = min_address <= max_address ? max_address - min_address : 0;
  std::snprintf(text, sizeof text, "The size in flash = %lu bytes", static_cast<unsigned long>(flash_size));
  ShowProgress(window, text);
  dos::delay(kFlashSizePauseMs);
  ShowProgress(window, "0 % ready.");
  // A JVK's first acknowledged frame: nothing received before counts for it.
  if (download_mode == JVK) ClearRXBuffer(port);
  if (!SendProgress("\f0 % ready")) return false;

  if (!SendRecords(file, window)) return false;

  if (!SendProgress("\r100 % ready")) return false;
  ShowProgress(window, "send time");
  SendTime();
  if (GetFeedback() != 0) return false;
  SendReset();  // an MZN does not answer its reset
  return true;
}

}  // namespace

void DownloadRecords(std::FILE *file, ProgressText &window) {
  SetDeviceRate(19200);
  do {
    if (!DownloadOnce(file, window)) return;
    EndBeep();
  } while (AskRepeat());
}
