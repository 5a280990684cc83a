// TView, the base of every visible object, and the global command set.
#pragma once
#include <bitset>
#include "tv/drawbuf.h"
#include "tv/event.h"

// Set of command numbers 0..65535; the framework keeps one global set of
// enabled commands (all enabled at start).
class TCommandSet {
public:
  TCommandSet() = default;
  bool has(int cmd) const { return bits.test(static_cast<ushort>(cmd)); }
  void enableCmd(int cmd) { bits.set(static_cast<ushort>(cmd)); }
  void disableCmd(int cmd) { bits.reset(static_cast<ushort>(cmd)); }
  void enableCmd(const TCommandSet &s) { bits |= s.bits; }
  void disableCmd(const TCommandSet &s) { bits &= ~s.bits; }
  bool isEmpty() const { return bits.none(); }
  TCommandSet &operator+=(int cmd) { enableCmd(cmd); return *this; }
  TCommandSet &operator-=(int cmd) { disableCmd(cmd); return *this; }
  TCommandSet &operator+=(const TCommandSet &s) { enableCmd(s); return *this; }
  TCommandSet &operator-=(const TCommandSet &s) { disableCmd(s); return *this; }
  TCommandSet &operator&=(const TCommandSet &s) { bits &= s.bits; return *this; }
  friend bool operator==(const TCommandSet &a, const TCommandSet &b) { return a.bits == b.bits; }
  friend bool operator!=(const TCommandSet &a, const TCommandSet &b) { return a.bits != b.bits; }
  friend TCommandSet operator&(TCommandSet a, const TCommandSet &b) { a &= b; return a; }
  friend TCommandSet operator|(TCommandSet a, const TCommandSet &b) { a += b; return a; }

private:
  std::bitset<65536> bits;
};

class TGroup;

class TView : public TObject {
public:
  enum phaseType { phFocused, phPreProcess, phPostProcess };
  enum selectMode { normalSelect, enterSelect, leaveSelect };

  explicit TView(const TRect &bounds);
  ~TView() override;
  void shutDown() override;   // removes the view from its owner

  // geometry
  virtual void sizeLimits(TPoint &min, TPoint &max);
  TRect getBounds() const;          // in the owner's coordinates
  TRect getExtent() const;          // (0, 0, size.x, size.y)
  TRect getClipRect() const;
  bool mouseInView(TPoint mouse);   // mouse in global coordinates
  bool containsMouse(TEvent &event);
  void locate(TRect &bounds);       // clamps to sizeLimits, moves and redraws
  virtual void dragView(TEvent &event, uchar mode, TRect &limits, TPoint minSize, TPoint maxSize);
  virtual void calcBounds(TRect &bounds, TPoint delta);  // growMode rules
  virtual void changeBounds(const TRect &bounds);
  void growTo(int x, int y);
  void moveTo(int x, int y);
  void setBounds(const TRect &bounds);
  TPoint makeGlobal(TPoint source) const;
  TPoint makeLocal(TPoint source) const;

  // state
  virtual ushort getHelpCtx();
  virtual bool valid(ushort command);
  void hide();
  void show();
  virtual void draw();
  void drawView();
  bool exposed() const;
  bool focus();
  bool getState(ushort aState) const { return (state & aState) == aState; }
  virtual void setState(ushort aState, bool enable);
  void select();
  virtual void awaken() {}

  // data transfer (dialogs): a record of dataSize() bytes
  virtual ushort dataSize();
  virtual void getData(void *rec);
  virtual void setData(void *rec);

  // cursor (view coordinates)
  void blockCursor();
  void normalCursor();
  virtual void resetCursor();
  void setCursor(int x, int y);
  void showCursor();
  void hideCursor();
  void drawCursor();

  // events
  void clearEvent(TEvent &event);
  bool eventAvail();
  virtual void getEvent(TEvent &event);
  virtual void handleEvent(TEvent &event);
  virtual void putEvent(TEvent &event);
  void keyEvent(TEvent &event);                 // waits for a key event
  bool mouseEvent(TEvent &event, ushort mask);  // waits for mask or evMouseUp; false on up

  // the global command set
  static bool commandEnabled(ushort command);
  static void disableCommands(TCommandSet &commands);
  static void enableCommands(TCommandSet &commands);
  static void disableCommand(ushort command);
  static void enableCommand(ushort command);
  static void getCommands(TCommandSet &commands);
  static void setCommands(TCommandSet &commands);
  static void setCmdState(TCommandSet &commands, bool enable);

  // modal loops
  virtual void endModal(ushort command);
  virtual ushort execute();

  // colours
  ushort getColor(ushort color);   // two indices (low, high byte) -> two attributes
  virtual TPalette &getPalette() const;
  uchar mapColor(uchar color);

  // z-order among the owner's views
  TView *nextView();
  TView *prevView();
  TView *prev();
  void makeFirst();
  void putInFrontOf(TView *target);
  TView *TopView();

  // writing to the screen (view coordinates, clipped, only where exposed)
  void writeBuf(int x, int y, int w, int h, const void *buf);   // ushort cells
  void writeBuf(int x, int y, int w, int h, const TDrawBuffer &b);
  void writeChar(int x, int y, char c, uchar color, int count);  // color: palette index
  void writeLine(int x, int y, int w, int h, const void *buf);  // same line h times
  void writeLine(int x, int y, int w, int h, const TDrawBuffer &b);
  void writeStr(int x, int y, const char *str, uchar color);    // color: palette index

  TView *next = nullptr;   // circular list of the owner's views
  TPoint size;
  ushort options = 0;
  ushort eventMask = evMouseDown | evKeyDown | evCommand;
  ushort state = sfVisible;
  TPoint origin;
  TPoint cursor;
  uchar growMode = 0;
  uchar dragMode = dmLimitLoY;
  ushort helpCtx = hcNoContext;
  TGroup *owner = nullptr;

  static bool showMarkers;
  static uchar errorAttr;
  static TCommandSet curCommandSet;
  static bool commandSetChanged;

protected:
  // paint cells of one line to the screen, clipped by the owners and the
  // views in front; used by the write* functions
  void writeCells(int x, int y, int count, const ushort *cells);
};
