#include "tv/typeahead.h"

#include <chrono>

#include "tv/screen.h"

namespace tv {
namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point lastWaiting = Clock::now();

}  // namespace

void noteWaitingForInput() { lastWaiting = Clock::now(); }

void discardTypeAheadAfterBusy() {
  ScreenDriver *d = screenDriver();
  if (d == nullptr || d->isTest()) return;
  if (Clock::now() - lastWaiting < std::chrono::milliseconds(kBusyMs)) return;
  // Everything already typed comes out without waiting; a held mouse button
  // would repeat for ever, so that ends the loop too.
  TEvent event;
  for (int i = 0; i < 100000 && d->getEvent(event, 0); ++i)
    if (event.what == evMouseAuto) break;
}

}  // namespace tv
