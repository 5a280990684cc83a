// The operations the application's dispatcher starts, one per command.
// Each is defined by the subsystem that owns it.
#pragma once

// shell (settings and parameters)
void SetParams();

// link: maintenance commands
void TKLStatus();
void EraseTKLProg();
void EraseTKLData();
void EraseInterpreter();
void ShowSoftVer();
void ShowChecksum();
void SendTimeCommand();
void EraseFlashSoftware();

// loader
void CalculateChecksum();

// convert
void convert_progfile();
void convert_datafiles();
void check_tkl_files();
void ShowSynVer();
void CombineFiles();

// editor
class TMyEditWindow;
TMyEditWindow *EditFile(const char *name);   // null: a new untitled window
bool CloseAll();   // false: a window stays (question cancelled, save failed)
void ShowClip();

// monitor
void StartRS232();
void StopRS232();
void SetRS232Format();
void SetRS232Protocol();
void ClearWindow();
void SendFiles();
void ReceiveFiles();
