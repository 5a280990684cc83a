// The desktop and the application object.
#pragma once
#include "tv/window.h"

class TMenuBar;
class TStatusLine;

class TBackground : public TView {
public:
  TBackground(const TRect &bounds, char aPattern);
  void draw() override;
  TPalette &getPalette() const override;
  char pattern;
};

class TDeskTopInit {
public:
  TDeskTopInit() = default;
  explicit TDeskTopInit(TBackground *(*cBackground)(TRect)) : createBackground(cBackground) {}
  TBackground *(*createBackground)(TRect) = nullptr;
};

class TDeskTop : public TGroup, public virtual TDeskTopInit {
public:
  explicit TDeskTop(const TRect &bounds);
  void cascade(const TRect &r);
  void tile(const TRect &r);
  virtual void tileError();   // nothing fits: does nothing (a beep on a real PC)
  void handleEvent(TEvent &event) override;   // cmNext, cmPrev
  static TBackground *initBackground(TRect r);
  void shutDown() override;

  TBackground *background = nullptr;
  static const char defaultBkgrnd;   // '\xB0', the light shade
};

// Chooses the status line, menu bar and desktop of an application:
//   TMyApp::TMyApp() : TProgInit(&TMyApp::initStatusLine, &TMyApp::initMenuBar,
//                                &TMyApp::initDeskTop) {}
// A null factory (or the default TProgInit) uses TApplication's.
class TProgInit {
public:
  TProgInit() = default;
  TProgInit(TStatusLine *(*cStatusLine)(TRect), TMenuBar *(*cMenuBar)(TRect),
            TDeskTop *(*cDeskTop)(TRect))
      : createStatusLine(cStatusLine), createMenuBar(cMenuBar), createDeskTop(cDeskTop) {}
  TStatusLine *(*createStatusLine)(TRect) = nullptr;
  TMenuBar *(*createMenuBar)(TRect) = nullptr;
  TDeskTop *(*createDeskTop)(TRect) = nullptr;
};

// The application: owns the whole screen, runs the event loop.  Before the
// first TProgram is created the screen is set up: the ncurses terminal, or the
// in-memory test screen when tv::useTestScreen() was called (see tv/test.h).
class TProgram : public TGroup, public virtual TProgInit {
public:
  TProgram();
  ~TProgram() override;

  bool canMoveFocus();
  virtual ushort executeDialog(TDialog *pD, void *data = nullptr);   // validView, setData, execView, getData, destroy
  // Next event: a pending putEvent, else a key or mouse event, else (after
  // idle()) waits on the terminal and the watched descriptors; returns
  // evNothing at once when a watched descriptor becomes readable.  The status
  // line gets the first look at key events (its keys become commands).
  void getEvent(TEvent &event) override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;   // Alt-1..9, cmQuit
  virtual void idle();                        // updates the status line and command set
  virtual void initScreen();
  virtual void outOfMemory();
  void putEvent(TEvent &event) override;
  void run();
  virtual TWindow *insertWindow(TWindow *);   // validView, then insert into the desktop
  // A terminal cannot switch its rows: the mode word is kept (smFont8x8 only
  // remembered), the screen is re-measured and redrawn.
  void setScreenMode(ushort mode);
  TView *validView(TView *p);                 // nullptr (p destroyed) if !p->valid(cmValid)
  void shutDown() override;
  virtual void suspend() {}
  virtual void resume() {}

  static TStatusLine *initStatusLine(TRect r);
  static TMenuBar *initMenuBar(TRect r);
  static TDeskTop *initDeskTop(TRect r);

  // Extra descriptors the event wait sleeps on besides the terminal (e.g. an
  // open serial port).  When one becomes readable getEvent() returns
  // evNothing at once, so the application's getEvent can read it.
  static void addWatchFd(int fd);
  static void removeWatchFd(int fd);

  static TProgram *application;
  static TStatusLine *statusLine;
  static TMenuBar *menuBar;
  static TDeskTop *deskTop;
  static int appPalette;

protected:
  static TEvent pending;
};

class TApplication : public TProgram {
public:
  TApplication();
  ~TApplication() override;
  void suspend() override;   // gives the terminal back (endwin) for a child shell
  void resume() override;    // takes it again and redraws everything
  void handleEvent(TEvent &event) override;
  // Tiling area: the desktop's extent.
  TRect getTileRect();
  void cascade();
  void tile();
};
