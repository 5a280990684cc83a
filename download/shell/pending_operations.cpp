// Stand-ins for the operations of subsystems that are not in the program yet.
// Weak: the real definition, wherever it is linked in, replaces each one.
// Compiled only where DOWNLOAD_PENDING_OPERATIONS is defined (the program's
// main and the shell tests), never into the download_core archive, where a
// weak stand-in could be picked instead of a real member.
#ifdef DOWNLOAD_PENDING_OPERATIONS

#include "shell/app.h"
#include "shell/boxes.h"
#include "shell/operations.h"
#include "shell/subsystems.h"
#include "tv/consts.h"
#include "tv/window.h"

#define PENDING __attribute__((weak))

namespace {
void NotAvailable() { MessageBox("This command is not available yet.", mfError); }
}  // namespace

// link
PENDING int OpenPort() { return 1; }
PENDING void ClosePort() {}
PENDING int ReadCharGreenleaf(SerialPort *) { return -8; }
PENDING int WriteCharGreenleaf(SerialPort *, int) { return -6; }
PENDING int PortFd(const SerialPort *) { return -1; }
PENDING void TMyApp::reset() { NotAvailable(); }
PENDING void TKLStatus() { NotAvailable(); }
PENDING void EraseTKLProg() { NotAvailable(); }
PENDING void EraseTKLData() { NotAvailable(); }
PENDING void EraseInterpreter() { NotAvailable(); }
PENDING void ShowSoftVer() { NotAvailable(); }
PENDING void ShowChecksum() { NotAvailable(); }
PENDING void SendTimeCommand() { NotAvailable(); }
PENDING void EraseFlashSoftware() { NotAvailable(); }

// loader
PENDING void TMyApp::download() { NotAvailable(); }
PENDING void CalculateChecksum() { NotAvailable(); }

// convert
PENDING void convert_progfile() { NotAvailable(); }
PENDING void convert_datafiles() { NotAvailable(); }
PENDING void check_tkl_files() { NotAvailable(); }
PENDING void ShowSynVer() { NotAvailable(); }
PENDING void CombineFiles() { NotAvailable(); }

// editor
PENDING void TMyApp::StartEditor() { NotAvailable(); }
PENDING void CreateClipboard() {}
PENDING TMyEditWindow *EditFile(const char *) {
  NotAvailable();
  return nullptr;
}
PENDING void CloseAll() {}
PENDING void ShowClip() { NotAvailable(); }
PENDING void DosShell() { NotAvailable(); }
PENDING ushort execDialog(TDialog *d, void *data) {
  if (TProgram::application->validView(d) == nullptr) return cmCancel;
  if (data != nullptr) d->setData(data);
  ushort result = TProgram::deskTop->execView(d);
  if (result != cmCancel && data != nullptr) d->getData(data);
  TObject::destroy(d);
  return result;
}

// monitor
PENDING void StartRS232() { NotAvailable(); }
PENDING void StopRS232() {}
PENDING void SetRS232Format() { NotAvailable(); }
PENDING void SetRS232Protocol() { NotAvailable(); }
PENDING void ClearWindow() {}
PENDING void SendFiles() { NotAvailable(); }
PENDING void ReceiveFiles() { NotAvailable(); }
PENDING void InsertRS232Data(char) {}
PENDING void HandleRS232Event(TEvent &) {}
PENDING TMenuBar *RS232MenuBar(TRect r) { return TMyApp::initMenuBar(r); }
PENDING TStatusLine *RS232StatusLine(TRect r) { return TMyApp::initStatusLine(r); }

#endif  // DOWNLOAD_PENDING_OPERATIONS
