#include "shell/boxes.h"

#include <cstdio>

#include "dos/clock.h"
#include "dos/speaker.h"
#include "shell/globals.h"
#include "tv/app.h"
#include "tv/controls.h"
#include "tv/msgbox.h"
#include "tv/window.h"

unsigned short MessageBox(const char *text, uint16_t options) {
  // Callers pass texts from short-lived buffers; a longer text is cut, never
  // written past the buffer.
  std::snprintf(staticbuffer, sizeof staticbuffer, "%s", text != nullptr ? text : "");
  return messageBox(staticbuffer, options);
}

namespace {
const TRect kInfoBounds(5, 5, 40, 10);
const TRect kInfoText(2, 2, 34, 4);
// With /D the download's progress has a third line, the free memory after
// two line feeds, and that line is longer than the normal window is wide.
const TRect kDebugInfoBounds(5, 5, 50, 11);
const TRect kDebugInfoText(2, 2, 44, 5);

const TRect &InfoText() { return DEBUG ? kDebugInfoText : kInfoText; }
}  // namespace

InfoBox::InfoBox(const char *text) {
  window = new TDialog(DEBUG ? kDebugInfoBounds : kInfoBounds, "Information");
  window->flags = 0;  // cannot be moved, resized, zoomed or closed
  text_view = new TStaticText(InfoText(), text != nullptr ? text : "");
  window->insert(text_view);
  if (TProgram::deskTop != nullptr) TProgram::deskTop->insert(window);
}

InfoBox::~InfoBox() {
  // Taking the window out of the desktop redraws what it covered.
  TObject::destroy(window);
}

void InfoBox::ChangeText(const char *text) {
  TObject::destroy(text_view);  // leaves the window as well
  text_view = new TStaticText(InfoText(), text != nullptr ? text : "");
  window->insert(text_view);
}

void ErrorBeep() {
  dos::beep(400, 500);
  dos::delay(100);
  dos::beep(400, 500);
}
