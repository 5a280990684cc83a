// The parts of the download command, one per way a file reaches a device.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "loader/s2_image.h"

class ProgressText;

// Downloads `filename` (chosen by the user or given on the command line).
void DownloadChosenFile();
// Record by record (JVK, MZN) from the open S2 file; the window shows progress.
void DownloadRecords(std::FILE *file, ProgressText &window);
// As one memory image (BCR, HHT) from the open S2 file, which it closes once read.
void DownloadImage(UniqueFile file, ProgressText &window);

// Shows text in the progress window; the observer, when set, sees every text
// the download shows there (tests follow the progress with it).
void ShowProgress(ProgressText &window, const char *text);
extern std::function<void(const char *text)> download_progress_observer;

// End of a complete download: 1300 Hz, then 1000 Hz, 150 ms each.
void EndBeep();
// "Upload file again?" then "Scanner ready?": true when both end with OK.
bool AskRepeat();
// "Mem: <near>  Far Mem: <far>", the free-memory line of the /D switch.
std::string MemoryLine();
// Sets the open port to a fixed device rate with no parity, 8 data bits, 1 stop bit.
void SetDeviceRate(int32_t baud);
