// What the shell calls in the other subsystems besides shell/operations.h:
// the port, the clipboard, the DOS shell and the RS232 monitor hooks.
#pragma once
#include "editor/clipboard.h"   // CreateClipboard
#include "editor/dos_shell.h"   // DosShell
#include "link/device_link.h"   // OpenPort, ClosePort
#include "link/serial_port.h"   // ReadCharGreenleaf, WriteCharGreenleaf, PortFd
#include "monitor/monitor.h"    // InsertRS232Data, HandleRS232Event, RS232MenuBar, RS232StatusLine
