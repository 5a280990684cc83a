// The monitor's menu bar and status line, which replace the main ones while
// the monitor is open. They offer no way out of the program.
#include "monitor/monitor.h"

#include "shell/commands.h"
#include "tv/menus.h"

namespace {

TMenuItem &Item(const char *text, ushort command, ushort key = kbNoKey, const char *shown = nullptr) {
  return *new TMenuItem(text, command, key, hcNoContext, shown);
}

}  // namespace

TMenuBar *RS232MenuBar(TRect r) {
  r.b.y = r.a.y + 1;

  TSubMenu &files = *new TSubMenu("~F~iles", kbAltF);
  files + Item("~S~end data file", cmSendFiles);
  files + Item("~R~eceive data file", cmReceiveFiles);
  files + newLine();
  files + Item("E~x~it", cmStopRS232, kbAltX, "Alt-X");

  TSubMenu &window = *new TSubMenu("~W~indow", kbAltW);
  window + Item("~S~ize/move", cmResize, kbCtrlF5, "Ctrl-F5");
  window + Item("~Z~oom", cmZoom, kbF5, "F5");
  window + Item("~C~lear", cmClearWindow, kbF4, "F4");

  TSubMenu &settings = *new TSubMenu("Se~t~tings", kbAltT);
  settings + Item("~R~S232 parameters", cmSetParams);
  settings + Item("~S~creen size", cmScreenSize);
  settings + Item("~D~ata format", cmSetRS232Format);

  TSubMenu &special = *new TSubMenu("~S~pecial", kbAltS);
  special + Item("~R~eset device", cmReset, kbAltR, "Alt-R");

  return new TMenuBar(r, files + window + settings + special);
}

TStatusLine *RS232StatusLine(TRect r) {
  r.a.y = r.b.y - 1;
  return new TStatusLine(r, *new TStatusDef(0, 0xFFFF) +
                                *new TStatusItem("Alt-~X~ Exit", kbAltX, cmStopRS232));
}
