// Frames, windows and dialogs.
#pragma once
#include "tv/group.h"

class TScrollBar;
class TWindow;

// The window's border: title, number, close icon [■] (wfClose) at the left,
// zoom icon [↑]/[↕] (wfZoom) at the right, resize corner (wfGrow).
class TFrame : public TView {
public:
  explicit TFrame(const TRect &bounds);
  void draw() override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  void setState(ushort aState, bool enable) override;
};

// Lets a derived window choose its frame, as in `TWindowInit(&initFrame)`.
class TWindowInit {
public:
  TWindowInit() = default;
  explicit TWindowInit(TFrame *(*cFrame)(TRect)) : createFrame(cFrame) {}
  TFrame *(*createFrame)(TRect) = nullptr;
};

class TWindow : public TGroup, public virtual TWindowInit {
public:
  TWindow(const TRect &bounds, const char *aTitle, short aNumber);
  ~TWindow() override;

  virtual void close();   // valid(cmClose) then destroy
  virtual const char *getTitle(short maxSize);
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  static TFrame *initFrame(TRect r);
  void setState(ushort aState, bool enable) override;
  void sizeLimits(TPoint &min, TPoint &max) override;
  // When the owner changes size: a window that filled it keeps filling it, a
  // centred one (ofCenterX/ofCenterY) is centred again, any other is moved
  // back in as far as it reaches past the right or bottom edge.
  void calcBounds(TRect &bounds, TPoint delta) override;
  // A scroll bar along the right (sbVertical) or bottom (sbHorizontal) frame
  // edge, inserted into the window; sbHandleKeyboard lets it take arrow keys.
  TScrollBar *standardScrollBar(ushort aOptions);
  virtual void zoom();
  void shutDown() override;

  uchar flags = wfMove | wfGrow | wfClose | wfZoom;
  TRect zoomRect;
  short number;
  short palette = wpBlueWindow;
  TFrame *frame = nullptr;
  const char *title = nullptr;   // owned copy (allocated with new[])

  static TPoint minWinSize;
};

// A grey window for controls: Esc gives cmCancel, Enter presses the default
// button, cmOK/cmCancel/cmYes/cmNo end the modal state.
class TDialog : public TWindow {
public:
  TDialog(const TRect &bounds, const char *aTitle);
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  bool valid(ushort command) override;
};
