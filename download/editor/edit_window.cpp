/*
 * Wraps TEditWindow unchanged; the destructor clears the global clipbrd when the clipboard window
 * itself is destroyed.
 */
#include "editor/edit_window.h"

#include "shell/globals.h"

TMyEditWindow::TMyEditWindow(const TRect &bounds, const char *fileName, int aNumber)
    : TEditWindow(bounds, fileName, aNumber) {}

TMyEditWindow::~TMyEditWindow() {
  if (clipbrd == this) clipbrd = nullptr;
}

void TMyEditWindow::handleEvent(TEvent &event) { TEditWindow::handleEvent(event); }
