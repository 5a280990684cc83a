// The application object: construction, destruction, the event source and
// the command dispatcher.
#include "shell/app.h"

#include "shell/commands.h"
#include "shell/file_dialog.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "shell/settings.h"
#include "shell/subsystems.h"
#include "tv/menus.h"
#include "tv/screen.h"

namespace {

constexpr uint16_t kMonitorOpen = 0x0001;

bool MonitorOpen() { return (RS232MonStatus & kMonitorOpen) != 0; }

// The port descriptor the event wait sleeps on while the monitor is open.
// Followed on every event, because the port object changes whenever the line
// is reopened (parameters, reset, family).
int watched_port_fd = -1;

void WatchPort(bool monitor_open) {
  int fd = monitor_open ? PortFd(port) : -1;
  if (fd == watched_port_fd) return;
  if (watched_port_fd >= 0) TProgram::removeWatchFd(watched_port_fd);
  if (fd >= 0) TProgram::addWatchFd(fd);
  watched_port_fd = fd;
}

// The port's transmit queue goes out as the line takes it: the event wait
// wakes when queued bytes can move, and every event fetch hands them on.
int watched_tx_fd = -1;

void KeepSending() {
  int fd = PortTxWakeFd(port);
  if (fd != watched_tx_fd) {
    if (watched_tx_fd >= 0) TProgram::removeWatchFd(watched_tx_fd);
    if (fd >= 0) TProgram::addWatchFd(fd);
    watched_tx_fd = fd;
  }
  PortSendQueued(port);
}

// "Modify file" prompt of cmEditOpen and cmEditFiles.
void EditChosenFile() {
  auto *d = new TMyFileDialog("*.TKL", "Modify file", "Filename", fdOKButton, 1);
  if (TProgram::application->validView(d) == nullptr) return;
  ushort result = TProgram::deskTop->execView(d);
  if (result != cmCancel) {
    d->getData(filename);
    EditFile(filename);
  }
  TObject::destroy(d);
}

}  // namespace

TMyApp::TMyApp()
    : TProgInit(&TMyApp::initStatusLine, &TMyApp::initMenuBar, &TProgram::initDeskTop) {
  timeout = 5000;
  TCommandSet save_commands;
  save_commands += cmSave;
  save_commands += cmSaveAs;
  disableCommands(save_commands);
  CreateClipboard();
  RestoreSettings();
  OpenPort();  // a failure is shown there; the program goes on without a port
  ushort mode = TScreen::screenMode;
  setScreenMode(ScreenSize == 1 ? ushort(mode | smFont8x8) : ushort(mode & ~smFont8x8));
  UpdateStatusLine();
  UpdateMenuBar();
}

void TMyApp::run() {
  TApplication::run();
  SaveSettings();
}

// The settings were saved at the end of run(), where a failure can be shown.
TMyApp::~TMyApp() {
  WatchPort(false);
  if (watched_tx_fd >= 0) TProgram::removeWatchFd(watched_tx_fd);
  watched_tx_fd = -1;
  ClosePort();
}

void TMyApp::getEvent(TEvent &event) {
  const bool monitor = MonitorOpen();
  WatchPort(monitor);
  KeepSending();
  if (!monitor) {
    TApplication::getEvent(event);
    return;
  }
  int c = ReadCharGreenleaf(port);
  if (c >= 0) InsertRS232Data(static_cast<char>(c));
  // Typed keys reach the port only through the monitor window itself
  // (HandleRS232Event), never from a menu or a dialog over it.
  TApplication::getEvent(event);
}

void TMyApp::handleEvent(TEvent &event) {
  if (MonitorOpen()) HandleRS232Event(event);
  TApplication::handleEvent(event);
  if (event.what != evCommand) return;

  switch (event.message.command) {
    case cmTile: deskTop->tile(deskTop->getExtent()); break;
    case cmCascade: deskTop->cascade(deskTop->getExtent()); break;
    case cmEditOpen: EditChosenFile(); break;
    case cmEditNew: EditFile(nullptr); break;
    case cmChangeDir: ChangeDir(); break;
    case cmDosShell: DosShell(); break;
    case cmMainMenu: MainMenu(); break;
    case cmCloseAll: CloseAll(); break;
    case cmShowClip: ShowClip(); break;
    case cmScreenSize: SetScreenSize(); break;
    case cmDownload:
      download();
      ClosePort();
      OpenPort();
      break;
    case cmReset: reset(); break;
    case cmConvertProg: convert_progfile(); break;
    case cmConvertData: convert_datafiles(); break;
    case cmSetParams: SetParams(); break;
    case cmEraseTklData: EraseTKLData(); break;
    case cmEraseTklProg: EraseTKLProg(); break;
    case cmStartEditor: StartEditor(); break;
    case cmStartRS232: StartRS232(); break;
    case cmStopRS232: StopRS232(); break;
    case cmSetRS232Format: SetRS232Format(); break;
    case cmAbout: ShowAboutBox(); break;
    case cmShowSoftVer: ShowSoftVer(); break;
    case cmEraseFlashSoftware: EraseFlashSoftware(); break;
    case cmEraseInterpreter: EraseInterpreter(); break;
    case cmCalculateChecksum: CalculateChecksum(); break;
    case cmCombineFiles: CombineFiles(); break;
    case cmSendFiles: SendFiles(); break;
    case cmReceiveFiles: ReceiveFiles(); break;
    case cmEditFiles:
      StartEditor();
      EditChosenFile();
      break;
    case cmChangeDownloadMode: ChangeDownloadMode(); break;
    case cmSendTime: SendTimeCommand(); break;
    case cmShowChecksum: ShowChecksum(); break;
    case cmClearWindow: ClearWindow(); break;
    case cmShowSynVer: ShowSynVer(); break;
    case cmTklStatus: TKLStatus(); break;
    case cmCheckTklFiles: check_tkl_files(); break;
    default: break;  // not ours; left as it is
  }
}

void TMyApp::dropView(TView *view) {
  if (view == nullptr) return;
  remove(view);
  TObject::destroy(view);
}

void TMyApp::UpdateStatusLine() {
  dropView(statusLine);
  statusLine = MonitorOpen() ? RS232StatusLine(getExtent()) : initStatusLine(getExtent());
  insert(statusLine);
}

void TMyApp::UpdateMenuBar() {
  dropView(menuBar);
  menuBar = MonitorOpen() ? RS232MenuBar(getExtent()) : initMenuBar(getExtent());
  insert(menuBar);
}

void TMyApp::MainMenu() {
  if (!CloseAll()) return;  // the editor stays at the window that was not saved
  RS232MonStatus &= static_cast<uint16_t>(~kMonitorOpen);
  dropView(menuBar);
  menuBar = initMenuBar(getExtent());
  insert(menuBar);
  dropView(statusLine);
  statusLine = initStatusLine(getExtent());
  insert(statusLine);
}
