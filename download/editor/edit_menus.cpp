#include "editor/edit_menus.h"

#include "shell/app.h"
#include "shell/commands.h"
#include "tv/menus.h"

namespace {

TMenuItem &Item(const char *text, ushort command, ushort key = kbNoKey, const char *shown = nullptr) {
  return *new TMenuItem(text, command, key, hcNoContext, shown);
}

// Takes view out of the application and destroys it.
void Drop(TView *view) {
  if (view == nullptr) return;
  TProgram::application->remove(view);
  TObject::destroy(view);
}

}  // namespace

TMenuBar *editMenuBar(TRect r) {
  r.b.y = r.a.y + 1;
  TSubMenu &file = *new TSubMenu("~F~ile", kbAltF);
  file + Item("~O~pen", cmEditOpen, kbF3, "F3") + Item("~N~ew", cmEditNew) +
      Item("~S~ave", cmSave, kbF2, "F2") + Item("S~a~ve as...", cmSaveAs) + newLine() +
      Item("~C~hange dir...", cmChangeDir) + Item("~D~OS shell", cmDosShell) +
      Item("E~x~it editor", cmMainMenu, kbAltX, "Alt-X");

  TSubMenu &edit = *new TSubMenu("~E~dit", kbAltE);
  edit + Item("~U~ndo", cmUndo) + newLine() + Item("Cu~t~", cmCut, kbShiftDel, "Shift-Del") +
      Item("~C~opy", cmCopy, kbCtrlIns, "Ctrl-Ins") + Item("~P~aste", cmPaste, kbShiftIns, "Shift-Ins") +
      Item("~S~how clipboard", cmShowClip) + newLine() + Item("~C~lear", cmClear, kbCtrlDel, "Ctrl-Del");

  TSubMenu &search = *new TSubMenu("~S~earch", kbAltS);
  search + Item("~F~ind...", cmFind) + Item("~R~eplace...", cmReplace) +
      Item("~S~earch again", cmSearchAgain);

  TSubMenu &windows = *new TSubMenu("~W~indows", kbAltW);
  windows + Item("~S~ize/move", cmResize, kbCtrlF5, "Ctrl-F5") + Item("~Z~oom", cmZoom, kbF5, "F5") +
      Item("~T~ile", cmTile) + Item("C~a~scade", cmCascade) + Item("~N~ext", cmNext, kbF6, "F6") +
      Item("~P~revious", cmPrev, kbShiftF6, "Shift-F6") + Item("~C~lose", cmClose, kbAltF3, "Alt-F3") +
      Item("C~l~ose all", cmCloseAll);

  TSubMenu &settings = *new TSubMenu("Se~t~tings", kbAltT);
  settings + Item("~S~creen size", cmScreenSize);

  return new TMenuBar(r, file + edit + search + windows + settings);
}

TStatusLine *editStatusLine(TRect r) {
  r.a.y = r.b.y - 1;
  return new TStatusLine(r, *new TStatusDef(0, 0xFFFF) +
                                *new TStatusItem("~F2~ Save", kbF2, cmSave) +
                                *new TStatusItem("~F3~ Open", kbF3, cmEditOpen) +
                                *new TStatusItem("~Alt-F3~ Close", kbAltF3, cmClose) +
                                *new TStatusItem("~F5~ Zoom", kbF5, cmZoom) +
                                *new TStatusItem("~F6~ Next", kbF6, cmNext) +
                                *new TStatusItem("~F10~ Menu", kbF10, cmMenu) +
                                *new TStatusItem(nullptr, kbCtrlF5, cmResize));
}

void TMyApp::StartEditor() {
  Drop(menuBar);
  menuBar = editMenuBar(getExtent());
  insert(menuBar);
  Drop(statusLine);
  statusLine = editStatusLine(getExtent());
  insert(statusLine);
}
