// The monitor's menu bar and status line, which replace the main ones while
// the monitor is open. They offer no way out of the program.
#include "monitor/monitor.h"

#include "shell/commands.h"
#include "shell/menu_items.h"
#include "tv/menus.h"

TMenuBar *RS232MenuBar(TRect r) {
  r.b.y = r.a.y + 1;

  TSubMenu &files = *new TSubMenu("~F~iles", kbAltF);
  files + MenuItem("~S~end data file", cmSendFiles);
  files + MenuItem("~R~eceive data file", cmReceiveFiles);
  files + newLine();
  files + MenuItem("E~x~it", cmStopRS232, kbAltX, "Alt-X");

  TSubMenu &window = *new TSubMenu("~W~indow", kbAltW);
  window + MenuItem("~S~ize/move", cmResize, kbCtrlF5, "Ctrl-F5");
  window + MenuItem("~Z~oom", cmZoom, kbF5, "F5");
  window + MenuItem("~C~lear", cmClearWindow, kbF4, "F4");

  TSubMenu &settings = *new TSubMenu("Se~t~tings", kbAltT);
  settings + MenuItem("~R~S232 parameters", cmSetParams);
  settings + MenuItem("~S~creen size", cmScreenSize);
  settings + MenuItem("~D~ata format", cmSetRS232Format);

  TSubMenu &special = *new TSubMenu("~S~pecial", kbAltS);
  special + MenuItem("~R~eset device", cmReset, kbAltR, "Alt-R");

  return new TMenuBar(r, files + window + settings + special);
}

TStatusLine *RS232StatusLine(TRect r) {
  r.a.y = r.b.y - 1;
  return new TStatusLine(r, *new TStatusDef(0, 0xFFFF) +
                                *new TStatusItem("Alt-~X~ Exit", kbAltX, cmStopRS232));
}
