// Opening editor windows, closing them all, showing the clipboard.
#include <vector>

#include "editor/edit_window.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"

TMyEditWindow *EditFile(const char *name) {
  TRect r = TProgram::deskTop->getExtent();
  auto *w = new TMyEditWindow(r, name, wnNoNumber);
  // A file that could not be loaded (its box was shown) opens no window.
  if (TProgram::application->validView(w) == nullptr) return nullptr;
  TProgram::deskTop->insert(w);
  return w;
}

bool CloseAll() {
  TDeskTop *desk = TProgram::deskTop;
  // Every modified editor asks first; a cancelled question or a failed save
  // closes nothing.
  if (!desk->valid(cmClose)) return false;
  std::vector<TView *> views;
  desk->forEach([](TView *v, void *list) { static_cast<std::vector<TView *> *>(list)->push_back(v); },
                &views);
  for (TView *v : views) {
    if (v == clipbrd) v->hide();
    else if (v != desk->background) message(v, evCommand, cmClose, nullptr);
  }
  return true;
}

void ShowClip() {
  if (clipbrd == nullptr) return;
  clipbrd->select();
  clipbrd->show();
}
