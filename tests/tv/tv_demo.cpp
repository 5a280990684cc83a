// A small program on the real terminal, for trying the layer by hand and for
// the terminal test: menus, a dialog, a message box, a file dialog and a
// terminal window fed from a pipe that is watched by the event wait.
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "tv/tv.h"

// Command numbers for the Demo menu items, which handleEvent acts on.
enum : ushort { cmDemoBox = 200, cmDemoFile = 201, cmDemoDialog = 202, cmDemoTerm = 203, cmDemoChDir = 204, cmDemoShell = 205 };

// The demo application. getEvent feeds bytes from the watched pipe and typed printable keys into
// the terminal window, once that window exists.
class DemoApp : public TApplication {
public:
  DemoApp() : TProgInit(&DemoApp::initStatusLine, &DemoApp::initMenuBar, &DemoApp::initDeskTop) {}
  // The menu bar takes only the top row of the given rectangle.
  static TMenuBar *initMenuBar(TRect r) {
    r.b.y = r.a.y + 1;
    return new TMenuBar(r, *new TSubMenu("~D~emo", kbAltD) +
                               *new TMenuItem("~M~essage box", cmDemoBox, kbF2, hcNoContext, "F2") +
                               *new TMenuItem("~F~ile dialog", cmDemoFile, kbF3, hcNoContext, "F3") +
                               *new TMenuItem("~D~ialog", cmDemoDialog, kbF4, hcNoContext, "F4") +
                               *new TMenuItem("~T~erminal", cmDemoTerm, kbAltF4, hcNoContext, "Alt-F4") +
                               *new TMenuItem("~C~hange dir.", cmDemoChDir, kbNoKey) +
                               *new TMenuItem("~S~hell", cmDemoShell, kbNoKey) + newLine() +
                               *new TMenuItem("E~x~it", cmQuit, kbNoKey, hcNoContext, "Alt-X") +
                           *new TSubMenu("~W~indow", kbAltW) +
                               *new TMenuItem("~Z~oom", cmZoom, kbF5, hcNoContext, "F5") +
                               *new TMenuItem("~S~ize/move", cmResize, kbCtrlF5, hcNoContext, "Ctrl-F5") +
                               *new TMenuItem("~T~ile", cmTile, kbNoKey) +
                               *new TMenuItem("C~a~scade", cmCascade, kbNoKey));
  }
  // The status line takes the bottom row, and its single definition covers help contexts 0 through
  // 0xFFFF.
  static TStatusLine *initStatusLine(TRect r) {
    r.a.y = r.b.y - 1;
    return new TStatusLine(r, *new TStatusDef(0, 0xFFFF) + *new TStatusItem("~Alt-X~ Exit", kbAltX, cmQuit) +
                                  *new TStatusItem("~F2~ Box", kbF2, cmDemoBox) +
                                  *new TStatusItem(nullptr, kbF10, cmMenu));
  }
  // The base getEvent returns when there is an event or when the watched descriptor is readable.
  // The loop then drains the non-blocking pipe until read returns 0 (no writer) or -1 (no data
  // yet).
  void getEvent(TEvent &event) override {
    TApplication::getEvent(event);
    if (pipeFd >= 0 && terminal) {
      char buf[256];
      ssize_t n;
      while ((n = ::read(pipeFd, buf, sizeof buf)) > 0) terminal->do_sputn(buf, static_cast<int>(n));
    }
    // Printable keys (charCode >= ' ') are echoed into the terminal. The event is not cleared, so
    // the views still get it.
    if (event.what == evKeyDown && terminal && event.keyDown.charScan.charCode >= ' ') {
      char c = static_cast<char>(event.keyDown.charScan.charCode);
      terminal->do_sputn(&c, 1);
    }
  }
  void handleEvent(TEvent &event) override {
    TApplication::handleEvent(event);
    if (event.what != evCommand) return;
    switch (event.message.command) {
      case cmDemoBox:
        messageBox("Device does not respond.", mfError);
        messageBox(0x0303, "There are syntax errors\nStart editor ?");
        break;
      case cmDemoFile: {
        auto *d = new TFileDialog("*.*", "Modify file", "Filename", fdOKButton, 1);
        // Any result other than cmCancel counts as accepted, and the chosen name is then read back
        // from the dialog.
        if (deskTop->execView(d) != cmCancel) {
          char name[tvMaxPath];
          d->getData(name);
          messageBox(mfInformation, "%s", name);
        }
        // execView does not free the dialog, so each case destroys its own dialog after use.
        TObject::destroy(d);
        break;
      }
      case cmDemoDialog: {
        auto *d = new TDialog(TRect(0, 0, 40, 12), "Screen size");
        d->options |= ofCentered;
        d->insert(new TRadioButtons(TRect(3, 2, 37, 4), new TSItem("~2~5 lines", new TSItem("~4~3/50 lines", nullptr))));
        auto *line = new TInputLine(TRect(3, 6, 30, 7), 20);
        d->insert(line);
        d->insert(new TLabel(TRect(2, 5, 12, 6), "~N~ame", line));
        d->insert(new TButton(TRect(17, 9, 27, 11), "O~K~", cmOK, bfDefault));
        d->insert(new TButton(TRect(28, 9, 38, 11), "Cancel", cmCancel, bfNormal));
        d->selectNext(false);
        deskTop->execView(d);
        TObject::destroy(d);
        break;
      }
      case cmDemoTerm:
        // Only one terminal window is made; while terminal is set, the command does nothing.
        if (!terminal) {
          auto *w = new TWindow(TRect(5, 3, 60, 15), "RS232 data", 1);
          // The terminal fills the inside of the 55-by-12 window's frame and queues up to 4080
          // bytes.
          terminal = new TTerminal(TRect(1, 1, 54, 11), nullptr, nullptr, 4080);
          w->insert(terminal);
          deskTop->insert(w);
        }
        break;
      case cmDemoChDir: {
        auto *d = new TChDirDialog(0, 0);
        deskTop->execView(d);
        TObject::destroy(d);
        break;
      }
      case cmDemoShell: {
        // suspend releases the screen so the shell can use the terminal, and resume takes it back
        // once the shell exits.
        suspend();
        std::fputs("Type EXIT to return...", stdout);
        std::fflush(stdout);
        const char *shell = std::getenv("SHELL");
        // The shell comes from $SHELL, or /bin/sh when that is unset. system returns -1 only when
        // no shell could be started.
        if (std::system(shell ? shell : "/bin/sh") == -1) std::perror("shell");
        resume();
        break;
      }
      case cmTile:
        tile();
        break;
      case cmCascade:
        cascade();
        break;
      default:
        break;
    }
  }
  // terminal stays null until the first Terminal command. pipeFd stays -1 when no fifo was given.
  TTerminal *terminal = nullptr;
  int pipeFd = -1;
};

int main(int argc, char **argv) {
  // tv_demo [fifo]: bytes written to the fifo appear in the terminal window
  int fd = -1;
  // O_NONBLOCK lets the open of a fifo return without waiting for a writer, and later reads return
  // at once when the pipe is empty.
  if (argc > 1) fd = ::open(argv[1], O_RDONLY | O_NONBLOCK);
  DemoApp app;
  if (fd >= 0) {
    app.pipeFd = fd;
    // Watching the descriptor lets the event wait wake up when the pipe has data, so bytes show up
    // without a key press.
    TProgram::addWatchFd(fd);
  }
  app.run();
  if (fd >= 0) ::close(fd);
  return 0;
}
