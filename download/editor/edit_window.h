// The program's editor window and the clipboard window.
#pragma once
#include "tv/editor.h"

// An editor window of the program: a TEditWindow that adds no data. When the
// clipboard window goes, the pointers to it go with it.
class TMyEditWindow : public TEditWindow {
public:
  // fileName null or empty: an untitled window.
  TMyEditWindow(const TRect &bounds, const char *fileName, int aNumber);
  ~TMyEditWindow() override;
  void handleEvent(TEvent &event) override;
};
