// The editor's menu bar and status line.
#pragma once
#include "tv/types.h"

class TMenuBar;
class TStatusLine;

// Menu bar on the top line of r, status line on the bottom line of r.
TMenuBar *editMenuBar(TRect r);
TStatusLine *editStatusLine(TRect r);
