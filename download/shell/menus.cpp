// The main menu bar and status line of each device family.
#include "shell/menus.h"

#include "shell/app.h"
#include "shell/commands.h"
#include "shell/globals.h"
#include "shell/menu_items.h"
#include "tv/menus.h"

namespace {

// Indexed only through MenuFamily, so there is one entry per family in enum order, BCR to MZN; the
// chosen text becomes the middle item of the status line.
const char *const kStatusTexts[] = {
    "       Device: Bar Code Reader        Quorvex Instruments Limited",
    "       Device: Hand Held Terminal     Quorvex Instruments Limited",
    "       Device: JVK                    Quorvex Instruments Limited",
    "       Device: MZN                    Quorvex Instruments Limited",
};

}  // namespace

// Keeps kStatusTexts inside its four entries: a mode of 2 stays 2, while 7 or -1 both give BCR
// (0).
int16_t MenuFamily(int16_t mode) { return (mode >= BCR && mode <= MZN) ? mode : int16_t{BCR}; }

const char *FamilyStatusText(int16_t mode) { return kStatusTexts[MenuFamily(mode)]; }

// The menus follow download_mode at the moment this runs. JVK and MZN count as terminals and lose
// reset, erase, checksum and syntax-version items. Only BCR gets TKL status, data erase and data
// conversion. HHT and the terminals get Send time.
TMenuBar *TMyApp::initMenuBar(TRect r) {
  // Cuts the given rectangle down to its top row for the bar.
  r.b.y = r.a.y + 1;
  const int16_t family = MenuFamily(download_mode);
  const bool bcr = family == BCR;
  const bool hht = family == HHT;
  const bool terminal = family == JVK || family == MZN;

  TSubMenu &commands = *new TSubMenu("~C~ommands", kbAltC);
  commands + MenuItem("~D~ownload", cmDownload, kbAltD, "Alt-D");
  if (!terminal) commands + MenuItem("~R~eset device", cmReset, kbAltR, "Alt-R");
  if (bcr) commands + MenuItem("T~K~L status", cmTklStatus);
  if (!terminal) commands + MenuItem("Erase TKL ~p~rogram", cmEraseTklProg);
  if (bcr) commands + MenuItem("Erase TKL data ~f~iles", cmEraseTklData);
  if (!terminal) commands + MenuItem("Erase TKL ~i~nterpreter", cmEraseInterpreter);
  commands + MenuItem("Show software ~v~ersion", cmShowSoftVer, kbAltV, "Alt-V");
  if (!terminal) commands + MenuItem("Show software ~c~hecksum", cmShowChecksum);
  if (hht || terminal) commands + MenuItem("S~e~nd time", cmSendTime);
  commands + newLine();
  // Alt-X is bound by the status line; the menu only shows it.
  commands + MenuItem("E~x~it", cmQuit, kbNoKey, "Alt-X");

  TSubMenu &utilities = *new TSubMenu("~U~tilities", kbAltU);
  // Terminals check TKL programs instead of converting them, and both commands share Alt-F1, so
  // exactly one of the two is present.
  if (terminal)
    utilities + MenuItem("Check TKL ~p~rog.", cmCheckTklFiles, kbAltF1, "Alt-F1");
  else
    utilities + MenuItem("Convert TKL ~p~rog.", cmConvertProg, kbAltF1, "Alt-F1");
  if (bcr) utilities + MenuItem("Convert TKL ~d~ata", cmConvertData, kbAltF2, "Alt-F2");
  utilities + MenuItem("~E~dit files", cmEditFiles, kbAltF3, "Alt-F3");
  utilities + MenuItem("~R~S232 monitor", cmStartRS232, kbAltF4, "Alt-F4");
  utilities + MenuItem("~C~hecksum S2 file", cmCalculateChecksum, kbAltF5, "Alt-F5");
  utilities + MenuItem("C~o~mbine S2 files", cmCombineFiles, kbAltF6, "Alt-F6");

  TSubMenu &settings = *new TSubMenu("~S~ettings", kbAltS);
  settings + MenuItem("Set ~d~evice", cmChangeDownloadMode);
  settings + MenuItem("~R~S232 parameters", cmSetParams);
  settings + MenuItem("~S~creen size", cmScreenSize);
  settings + MenuItem("~C~hange dir.", cmChangeDir);

  TSubMenu &about = *new TSubMenu("~A~bout", kbAltA);
  about + MenuItem("~A~bout", cmAbout);
  if (!terminal) about + MenuItem("Show s~y~ntax version", cmShowSynVer);

  // The four submenus are chained with + into one list, which the new menu bar takes over.
  return new TMenuBar(r, commands + utilities + settings + about);
}

// Bottom row only. The definition covers every help context from 0 to 0xFFFF. The family text has
// no key and command 0, so it is only shown. The unnamed F10 item opens the menu.
TStatusLine *TMyApp::initStatusLine(TRect r) {
  r.a.y = r.b.y - 1;
  return new TStatusLine(r, *new TStatusDef(0, 0xFFFF) +
                                *new TStatusItem("~Alt-X~ Exit", kbAltX, cmQuit) +
                                *new TStatusItem(FamilyStatusText(download_mode), kbNoKey, 0) +
                                *new TStatusItem(nullptr, kbF10, cmMenu));
}
