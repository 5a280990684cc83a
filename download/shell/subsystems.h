// What the shell calls in the other subsystems: the port, the clipboard and
// the RS232 monitor hooks. Headers not yet in the tree are stood in for by
// the same declarations, so the owners' headers must match these.
#pragma once
#include "tv/event.h"
#include "tv/types.h"

class TMenuBar;
class TStatusLine;

#if __has_include("link/device_link.h")
#include "link/device_link.h"
#else
int OpenPort();
void ClosePort();
#endif

#if __has_include("link/serial_port.h")
#include "link/serial_port.h"
#endif

#if __has_include("editor/clipboard.h")
#include "editor/clipboard.h"
#else
// Creates the hidden clipboard editor window, sets clipbrd and the editor's
// clipboard and dialog hooks.
void CreateClipboard();
#endif

#if __has_include("editor/dos_shell.h")
#include "editor/dos_shell.h"
#else
// cmDosShell: the command interpreter until the user types EXIT.
void DosShell();
#endif

#if __has_include("monitor/monitor.h")
#include "monitor/monitor.h"
#else
// Inserts first and every byte already waiting on the port into the monitor.
void InsertRS232Data(char first);
// The monitor's event hook, called before the application's own handling.
void HandleRS232Event(TEvent &event);
// The monitor's menu bar and status line over the application's extent r.
TMenuBar *RS232MenuBar(TRect r);
TStatusLine *RS232StatusLine(TRect r);
#endif
