// The monitor window "RS232 data" and the state that goes with it while the
// monitor is open.
#pragma once
#include "tv/window.h"

class TMyTerminal;

// A grey dialog whose scroller text uses the input-line colours, holding the
// terminal over its whole inside.
class TMyDialog : public TDialog {
public:
  TMyDialog();
  ~TMyDialog() override;
  TPalette &getPalette() const override;
  // Keys the window itself receives go to the port, with local echo;
  // Shift-Tab asks to erase the whole flash.
  void handleEvent(TEvent &event) override;

  TMyTerminal *terminal = nullptr;   // owned by the dialog as its subview
};

// The open monitor window (null while the monitor is closed).
extern TMyDialog *dia;

// Keeps the event wait on the current port's descriptor while the monitor is
// open, and the port's XON/XOFF at the stored protocol setting: the port is
// closed and reopened by other commands (RS232 parameters, reset) while the
// monitor stays open. Called by the monitor's hooks on every event.
void FollowMonitorPort();
