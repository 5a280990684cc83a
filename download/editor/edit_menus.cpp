/*
 * Swaps the application's menu bar and status line for the editor's own. editMenuBar and
 * editStatusLine each take the full application extent and keep one row of it. StartEditor drops
 * the current bar and line and inserts the editor's in their place. Menu items and status keys map
 * to the same commands, so F2, F3, F5, F6, Alt-F3 and Ctrl-F5 work from either.
 */
#include "editor/edit_menus.h"

#include "shell/app.h"
#include "shell/commands.h"
#include "shell/menu_items.h"
#include "tv/menus.h"

TMenuBar *editMenuBar(TRect r) {
  // Keeps only the top row: an extent of (0,0)-(80,25) gives a bar at (0,0)-(80,1).
  r.b.y = r.a.y + 1;
  TSubMenu &file = *new TSubMenu("~F~ile", kbAltF);
  file + MenuItem("~O~pen", cmEditOpen, kbF3, "F3") + MenuItem("~N~ew", cmEditNew) +
      MenuItem("~S~ave", cmSave, kbF2, "F2") + MenuItem("S~a~ve as...", cmSaveAs) + newLine() +
      MenuItem("~C~hange dir...", cmChangeDir) + MenuItem("~D~OS shell", cmDosShell) +
      MenuItem("E~x~it editor", cmMainMenu, kbAltX, "Alt-X");

  TSubMenu &edit = *new TSubMenu("~E~dit", kbAltE);
  edit + MenuItem("~U~ndo", cmUndo) + newLine() + MenuItem("Cu~t~", cmCut, kbShiftDel, "Shift-Del") +
      MenuItem("~C~opy", cmCopy, kbCtrlIns, "Ctrl-Ins") +
      MenuItem("~P~aste", cmPaste, kbShiftIns, "Shift-Ins") + MenuItem("~S~how clipboard", cmShowClip) +
      newLine() + MenuItem("~C~lear", cmClear, kbCtrlDel, "Ctrl-Del");

  TSubMenu &search = *new TSubMenu("~S~earch", kbAltS);
  search + MenuItem("~F~ind...", cmFind) + MenuItem("~R~eplace...", cmReplace) +
      MenuItem("~S~earch again", cmSearchAgain);

  TSubMenu &windows = *new TSubMenu("~W~indows", kbAltW);
  windows + MenuItem("~S~ize/move", cmResize, kbCtrlF5, "Ctrl-F5") + MenuItem("~Z~oom", cmZoom, kbF5, "F5") +
      MenuItem("~T~ile", cmTile) + MenuItem("C~a~scade", cmCascade) +
      MenuItem("~N~ext", cmNext, kbF6, "F6") + MenuItem("~P~revious", cmPrev, kbShiftF6, "Shift-F6") +
      MenuItem("~C~lose", cmClose, kbAltF3, "Alt-F3") + MenuItem("C~l~ose all", cmCloseAll);

  TSubMenu &settings = *new TSubMenu("Se~t~tings", kbAltT);
  settings + MenuItem("~S~creen size", cmScreenSize);

  // The + chain places the five submenus left to right in the order written.
  return new TMenuBar(r, file + edit + search + windows + settings);
}

TStatusLine *editStatusLine(TRect r) {
  // Keeps only the bottom row: (0,0)-(80,25) gives (0,24)-(80,25).
  r.a.y = r.b.y - 1;
  // One definition covers help contexts 0 through 0xFFFF, so these keys apply whatever view has
  // focus. The last item has no text, so Ctrl-F5 still sends cmResize but nothing is drawn for it.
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
  // Each old view is dropped before its replacement is built and inserted. The status line is
  // handled the same way.
  dropView(menuBar);
  menuBar = editMenuBar(getExtent());
  insert(menuBar);
  dropView(statusLine);
  statusLine = editStatusLine(getExtent());
  insert(statusLine);
}
