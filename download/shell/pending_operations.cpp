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

#define PENDING __attribute__((weak))

namespace {
void NotAvailable() { MessageBox("This command is not available yet.", mfError); }
}  // namespace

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
