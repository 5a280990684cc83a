// Device maintenance building blocks, also used by the download procedure.
// The menu operations themselves are declared in shell/operations.h
// (TKLStatus, EraseTKLProg, EraseTKLData, EraseInterpreter, ShowSoftVer,
// ShowChecksum, SendTimeCommand, EraseFlashSoftware) and shell/app.h
// (TMyApp::reset).
#pragma once
#include <cstdint>
#include "link/frames.h"

class ProgressText;

// Sets box (may be null) to "Erasing block %i" and sends the family's erase
// frame for sector (HHT: prepare frame and 10 ms first). Waits for no answer.
void EraseSector(uint8_t sector, ProgressText *box);
// EraseSector and GetFeedback for first..last: 0 all acknowledged, 1 at the
// first missing acknowledgement. first > last erases nothing.
int EraseMultipleSectors(int16_t first, int16_t last, ProgressText *box);
// Clears both buffers and sends the family's reset frame; 0 on success (MZN:
// no answer awaited, the write's result).
int SendReset();
// Sends the family's date/time frame with the PC's clock; waits for no answer.
void SendTime();
// The clock SendTime reads: the DOS date and time, unless a source is set
// (tests fix the date with it; null restores the DOS clock).
FrameDateTime CurrentDateTime();
void SetDateTimeSource(FrameDateTime (*source)());
// 1 when "Z1" succeeds and its fourth line is "Enabled\n", else 0.
int GetTKLStatus();
// Sends "//" (enable != 0) or "/$".
void SetTKLStatus(int enable);

// Sectors a maintenance command erases in a family; offered false when the
// family has no such command.
struct SectorRange {
  bool offered = false;
  int16_t first = 0, last = -1;
};
SectorRange TklProgramSectors(int16_t mode);
SectorRange TklDataSectors(int16_t mode);
SectorRange InterpreterSectors(int16_t mode);
SectorRange WholeFlashSectors(int16_t mode);

// "~R~eset device" (TMyApp::reset): the XLT reset frame in every family,
// "Reset was successful." on its acknowledgement.
void ResetDevice();

// Pause after the HHT prepare frame and after the reset frame of the queries.
constexpr int HHT_PAUSE_MS = 10;
