// The RS232 monitor's hooks into the application: the event fetch feeds it,
// the event handler asks it first, and the menu switch builds its menus.
// Its commands (StartRS232, StopRS232, ...) are in shell/operations.h.
#pragma once
#include "tv/event.h"
#include "tv/types.h"

class TMenuBar;
class TStatusLine;

// Inserts first and every byte already waiting on the port into the monitor.
void InsertRS232Data(char first);
// The monitor's event hook, called before the application's own handling.
// F5 zooms the monitor through the menu bar before the window sees it; it
// still sends its NUL as it always did.
void HandleRS232Event(TEvent &event);
// The monitor's menu bar and status line over the application's extent r.
TMenuBar *RS232MenuBar(TRect r);
TStatusLine *RS232StatusLine(TRect r);
