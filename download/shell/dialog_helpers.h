// A dialog centred on the desktop, owned so that it is destroyed through the
// framework on every way out of the command that shows it.
#pragma once
#include <memory>

#include "tv/consts.h"
#include "tv/window.h"

struct DestroyView {
  void operator()(TView *v) const { TObject::destroy(v); }
};
using DialogPtr = std::unique_ptr<TDialog, DestroyView>;

// An empty dialog of width x height with its title, centred when inserted.
// Hand it on with release() where the framework takes the dialog over.
inline DialogPtr CenteredDialog(int width, int height, const char *title) {
  DialogPtr d(new TDialog(TRect(0, 0, width, height), title));
  d->options |= ofCentered;
  return d;
}
