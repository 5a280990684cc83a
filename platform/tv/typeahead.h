// Keys typed while the program was busy. A long operation (a download, an
// erase, a wait for a device's answer) runs inside the event handler; keys
// pressed meanwhile wait in the terminal and would otherwise answer the box
// that shows the result before the user has seen it.
#pragma once

namespace tv {

// Longer than this since the program last took an event counts as busy.
inline constexpr int kBusyMs = 250;

// The program has taken its next event from a wait for input; the time until
// it asks again is time it is busy.
void noteWaitingForInput();

// When the program has been busy since it last took an event, drops the keys
// and mouse events typed ahead in that time. The test screen's queued events
// are a test's script, not typing: they stay.
void discardTypeAheadAfterBusy();

}  // namespace tv
