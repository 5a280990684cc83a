// Opening and closing the monitor, and its hooks in the application's event
// fetch and event handler.
#include "monitor/monitor_window.h"

#include "link/serial_port.h"
#include "monitor/monitor.h"
#include "monitor/terminal_view.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"

TMyDialog *dia = nullptr;

namespace {

// The descriptor this module registered with the event wait, or -1.
int watched_fd = -1;

bool MonitorActive() { return (RS232MonStatus & kMonitorOpenBit) != 0 && dia != nullptr; }

void Watch(int fd) {
  if (fd == watched_fd) return;
  if (watched_fd >= 0) TProgram::removeWatchFd(watched_fd);
  if (fd >= 0) TProgram::addWatchFd(fd);
  watched_fd = fd;
}

bool XonXoffWanted() { return (protocol_settings & 1) != 0; }

void RebuildMenus() {
  if (XLT_Commander == nullptr) return;
  XLT_Commander->UpdateStatusLine();
  XLT_Commander->UpdateMenuBar();
}

}  // namespace

// ---- the window

TMyDialog::TMyDialog()
    : TWindowInit(&TDialog::initFrame), TDialog(TRect(5, 5, 70, 20), "RS232 data") {
  TRect r = getExtent();
  r.grow(-1, -1);
  terminal = new TMyTerminal(r);
  insert(terminal);
}

TMyDialog::~TMyDialog() {
  if (dia == this) dia = nullptr;
}

void TMyDialog::handleEvent(TEvent &event) {
  // Only keys typed into the window reach the device: a menu or a dialog over
  // the monitor runs its own event loop and never passes its keys here.
  if (event.what == evKeyDown && dia == this) {
    WriteCharGreenleaf(port, event.keyDown.keyCode & 0xFF);
    if (event.keyDown.keyCode == kbShiftTab) {
      clearEvent(event);
      message(TProgram::application, evCommand, cmEraseFlashSoftware, nullptr);
      return;
    }
    const uint8_t ch = event.keyDown.charScan.charCode;
    if (ch != 0) {
      terminal->Insert(ch);
      terminal->drawView();
    }
  }
  TDialog::handleEvent(event);
}

TPalette &TMyDialog::getPalette() const {
  // The standard dialog palette with entry 6 (scroller text) in the
  // input-line colours.
  static TPalette p(
      "\x20\x21\x22\x23\x24\x32\x26\x27\x28\x29\x2A\x2B\x2C\x2D\x2E\x2F"
      "\x30\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3A\x3B\x3C\x3D\x3E\x3F",
      32);
  return p;
}

// ---- lifecycle

void FollowMonitorPort() {
  if (!MonitorActive()) {
    Watch(-1);
    return;
  }
  Watch(PortFd(port));
  // A reopened port starts with flow control off; the setting still holds.
  if (port != nullptr && port->xon_xoff != XonXoffWanted())
    UseXonXoffGreenleaf(port, XonXoffWanted() ? 1 : 0);
}

void StartRS232() {
  if (dia != nullptr) return;  // already open: the command is not offered then anyway
  dia = new TMyDialog;
  dia->flags = wfMove | wfGrow | wfZoom;  // no close icon: only cmStopRS232 closes it
  RS232MonStatus |= kMonitorOpenBit;
  RebuildMenus();
  UseXonXoffGreenleaf(port, XonXoffWanted() ? 1 : 0);
  Watch(PortFd(port));
  TProgram::deskTop->insert(dia);
  // The new menu bar was built before the window enabled its commands (zoom,
  // resize); let it see them now, not only when the loop next runs idle.
  message(TProgram::application, evBroadcast, cmCommandSetChanged, nullptr);
  message(TProgram::application, evCommand, cmZoom, nullptr);
}

void StopRS232() {
  if (dia != nullptr) {
    TMyDialog *window = dia;
    TProgram::deskTop->remove(window);
    TObject::destroy(window);
    dia = nullptr;
  }
  RS232MonStatus &= static_cast<uint16_t>(~kMonitorOpenBit);
  Watch(-1);
  RebuildMenus();
  UseXonXoffGreenleaf(port, 0);
}

void ClearWindow() {
  if (dia != nullptr) dia->terminal->ClearTerminal();
}

// ---- hooks

void InsertRS232Data(char first) {
  if (!MonitorActive()) return;
  FollowMonitorPort();
  TMyTerminal *t = dia->terminal;
  t->Insert(static_cast<uint8_t>(first));
  for (int c = ReadCharGreenleaf(port); c >= 0; c = ReadCharGreenleaf(port))
    t->Insert(static_cast<uint8_t>(c));
  t->drawView();
}

void HandleRS232Event(TEvent &event) {
  if (!MonitorActive()) return;
  FollowMonitorPort();
  if (event.what == evKeyDown && event.keyDown.keyCode == kbF5 && TProgram::deskTop->current == dia)
    WriteCharGreenleaf(port, 0);
}
