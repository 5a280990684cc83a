// The maintenance menu commands: reset, erase TKL program, data or
// interpreter, show versions and checksums, send the time.
#include <cstring>
#include <memory>

#include "dos/clock.h"
#include "link/device_link.h"
#include "link/maintenance.h"
#include "link/serial_port.h"
#include "shell/app.h"
#include "shell/face.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/consts.h"

namespace {

// Refuses a command the current device family does not have.
bool Offered(const SectorRange &range) {
  if (!range.offered) Tell("Not available for this device type", mfError);
  return range.offered;
}

// A reply line; shown with "%.50s": the NUL after a 49-character line is the
// next slot's first byte, so a slot read as a plain string could run on.
const char *Line(const char *lines, int i) { return lines + i * MENU_LINE_STRIDE; }

// Every command starts from an empty receive buffer, so a late or stray
// acknowledgement of something earlier never counts for its first frame.
void StartCommand() { ClearRXBuffer(port); }

// HHT queries: prepare frame and pause, the query, then (on success only)
// the reset frame and a pause. Its acknowledgement is not waited for as a
// result, but it is taken off the line (up to a reply character's wait), so it
// cannot stand in for the next command's acknowledgement.
int HhtQuery(const char *code, char *lines) {
  SendFrame(XltHhtPrepareFrame());
  dos::delay(HHT_PAUSE_MS);
  if (GetMenuResponse(code, lines) != 0) return 1;
  SendFrame(XltResetFrame());
  dos::delay(HHT_PAUSE_MS);
  for (int i = 0; i < MENU_LINE_STRIDE; ++i) {
    int c = ReadCharTimed(port, MENU_CHAR_WAIT_MS);
    if (c < 0 || c == ACK) break;
  }
  return 0;
}

}  // namespace

void TMyApp::reset() { ResetDevice(); }

void ResetDevice() {
  auto box = std::make_unique<ProgressText>("Resetting device");
  StartCommand();
  SendFrame(XltResetFrame());
  if (GetFeedback() == 0) Tell("Reset was successful.", mfConfirmation);
}

void EraseTKLProg() {
  SectorRange range = TklProgramSectors(download_mode);
  if (!Offered(range)) return;
  auto box = std::make_unique<ProgressText>("Erasing TKL program");
  StartCommand();
  if (EraseMultipleSectors(range.first, range.last, box.get()) == 0)
    Tell("TKL program erased", mfInformation);
  box.reset();
  SendReset();
}

void EraseTKLData() {
  SectorRange range = TklDataSectors(download_mode);
  if (!Offered(range)) return;
  auto box = std::make_unique<ProgressText>("Erasing sector 7");
  StartCommand();
  EraseSector(static_cast<uint8_t>(range.first), box.get());
  if (GetFeedback() == 0) Tell("TKL data erased", mfInformation);
  box.reset();
  SendReset();
}

void EraseInterpreter() {
  SectorRange range = InterpreterSectors(download_mode);
  if (!Offered(range)) return;
  if (AskUser({"Ok to erase interpreter", mfWarning | mfYesButton | mfNoButton, cmNo, cmYes}) != cmYes) return;
  auto box = std::make_unique<ProgressText>("Erasing interpreter");
  StartCommand();
  if (EraseMultipleSectors(range.first, range.last, box.get()) == 0)
    Tell("Interpreter erased", mfInformation);
  box.reset();
  SendReset();
}

void ShowSoftVer() {
  char lines[MENU_REPLY_SIZE] = {};
  if (download_mode == JVK || download_mode == MZN) {
    PortSetGreenleaf(port, 19200, 'N', 8, 1);
    if (GetMenuResponse("Z1", lines) != 0) return;
    ShowReply(TRect(5, 5, 60, 12), mfInformation, "ROM version       : %.50sExtension version : %.50s",
                   Line(lines, 1), Line(lines, 0));
  } else if (download_mode == HHT) {
    if (HhtQuery("Z1", lines) != 0) return;
    ShowReply(TRect(5, 5, 60, 12), mfInformation, "ROM version   : %.50sTKL version   : %.50s",
                   Line(lines, 0), Line(lines, 1));
  } else {
    if (GetMenuResponse("Z1", lines) != 0) return;
    ShowReply(TRect(5, 5, 60, 14), mfInformation,
                   "ROM version       : %.50sExtension version : %.50sTKL version       : %.50s"
                   "TKL state         : %.50s",
                   Line(lines, 0), Line(lines, 1), Line(lines, 2), Line(lines, 3));
  }
}

void ShowChecksum() {
  char lines[MENU_REPLY_SIZE] = {};
  if (download_mode == HHT) {
    if (HhtQuery("ZY", lines) != 0) return;
  } else {
    if (GetMenuResponse("ZY", lines) != 0) return;
  }
  char *second = lines + MENU_LINE_STRIDE;
  if (std::strcmp(second, "n.a.\n") == 0) std::memcpy(second, "Not present\n", sizeof "Not present\n");
  ShowReply(TRect(5, 5, 60, 12), mfInformation, "ROM checksum       : %.50sExtension checksum : %.50s",
                 Line(lines, 0), Line(lines, 1));
}

void SendTimeCommand() {
  StartCommand();
  SendTime();
  if (GetFeedback() == 0) Tell("System time transfered", mfInformation);
}
