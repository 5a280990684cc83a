// The application object: frame, event source and command dispatch.
#pragma once
#include "tv/app.h"
#include "tv/event.h"
#include "tv/types.h"

class TMenuBar;
class TStatusLine;
class TDialog;

class TMyApp : public TApplication {
public:
  TMyApp();
  ~TMyApp() override;
  TMyApp(const TMyApp &) = delete;
  TMyApp &operator=(const TMyApp &) = delete;

  // The framework's event loop; when it ends (Alt-X) the settings are saved
  // while the desktop is still there to show a failure.
  void run();

  // Feeds the RS232 monitor while it is open, then the framework's events.
  void getEvent(TEvent &event) override;
  // Monitor hook, framework handling, then the command's operation.
  void handleEvent(TEvent &event) override;

  // Main menu bar and status line of the current download_mode over r
  // (the application's extent); also used at run time.
  static TMenuBar *initMenuBar(TRect r);
  static TStatusLine *initStatusLine(TRect r);

  void MainMenu();             // cmMainMenu: back to the main menus
  void ChangeDownloadMode();   // "Set ~d~evice"
  void UpdateStatusLine();     // main or RS232 monitor status line
  void UpdateMenuBar();        // main or RS232 monitor menu bar

  void StartEditor();          // cmStartEditor: editor menus (download/editor)
  void download();             // cmDownload (download/loader)
  void reset();                // cmReset (download/link)

  void ChangeDir();            // cmChangeDir
  void SetScreenSize();        // cmScreenSize

private:
  // Removes view from the application and destroys it (null: nothing).
  void dropView(TView *view);
};

// cmAbout: the About box.
void ShowAboutBox();

// Runs a dialog modally on the desktop with an optional data record and
// destroys it; returns the ending command (the editor's dialog runner).
ushort execDialog(TDialog *d, void *data);
