// Dialog controls: buttons, static texts, labels, input lines, clusters.
#pragma once
#include <string>
#include <vector>
#include "tv/view.h"

// A push button.  Pressing it (click, Space when focused, Enter on the
// default button, Alt+hot letter, or the plain hot letter in a dialog when the
// focus is not in an input line) puts aCommand as evCommand (or evBroadcast
// with bfBroadcast).  Disabled while the command is disabled.
class TButton : public TView {
public:
  TButton(const TRect &bounds, const char *aTitle, ushort aCommand, ushort aFlags);
  ~TButton() override;
  void draw() override;
  void drawState(bool down);
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  void makeDefault(bool enable);
  virtual void press();
  void setState(ushort aState, bool enable) override;

  char *title;
  ushort command;
  uchar flags;
  bool amDefault;
};

// Text with word wrap; '\n' breaks a line; a line starting with '\x03' is centred.
class TStaticText : public TView {
public:
  TStaticText(const TRect &bounds, const char *aText);
  ~TStaticText() override;
  void draw() override;
  TPalette &getPalette() const override;
  virtual void getText(char *s);   // at most 256 bytes with the zero

  char *text;
};

// A static text set with printf-style formatting.
class TParamText : public TStaticText {
public:
  explicit TParamText(const TRect &bounds);
  void getText(char *s) override;
  void setText(const char *fmt, ...);
  int getTextLen();
  std::string str;
};

// A label for a control: clicking it or its hot letter (Alt, or plain in a
// dialog when the focus is not in an input line) focuses the linked control.
class TLabel : public TStaticText {
public:
  TLabel(const TRect &bounds, const char *aText, TView *aLink);
  void draw() override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  void shutDown() override;

  TView *link;
  bool light = false;
};

// One-line text input.  aMaxLen is the size of the data buffer including the
// terminating zero, so at most aMaxLen-1 characters.  getData/setData copy a
// char buffer of dataSize() == aMaxLen bytes.  On receiving focus the whole
// text is selected (typing replaces it).  Keys: Left, Right, Home, End, Del,
// Back, Ins (overwrite), Shift+arrows select, Ctrl-Y clears.
class TInputLine : public TView {
public:
  TInputLine(const TRect &bounds, uint aMaxLen);
  ~TInputLine() override;
  ushort dataSize() override;
  void draw() override;
  void getData(void *rec) override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  void selectAll(bool enable);
  void setData(void *rec) override;
  void setState(ushort aState, bool enable) override;
  bool valid(ushort command) override;

  char *data;      // the text, zero-terminated, maxLen bytes
  uint maxLen;
  int curPos = 0;
  int firstPos = 0;
  int selStart = 0;
  int selEnd = 0;

protected:
  bool canScroll(int delta);
  void deleteSelect();
  int mouseDelta(TEvent &event);
  int mousePos(TEvent &event);
};

// A chain of strings for clusters: new TSItem("~A~", new TSItem("~B~", nullptr)).
class TSItem {
public:
  TSItem(const char *aValue, TSItem *aNext) : value(aValue ? aValue : ""), next(aNext) {}
  std::string value;
  TSItem *next;
};

// A group of items in columns; value is a ushort (radio: index; check boxes: bits).
class TCluster : public TView {
public:
  TCluster(const TRect &bounds, TSItem *aStrings);   // takes and deletes the chain
  ~TCluster() override;
  ushort dataSize() override;
  void drawBox(const char *icon, char marker);
  void getData(void *rec) override;
  ushort getHelpCtx() override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  virtual bool mark(int item);
  virtual void press(int item);
  virtual void movedTo(int item);
  void setData(void *rec) override;
  void setState(ushort aState, bool enable) override;

  ushort value = 0;
  int sel = 0;
  std::vector<std::string> strings;

protected:
  int column(int item);
  int findSel(TPoint p);
  int row(int item);
};

class TRadioButtons : public TCluster {
public:
  using TCluster::TCluster;
  void draw() override;
  bool mark(int item) override;
  void movedTo(int item) override;
  void press(int item) override;
  void setData(void *rec) override;
};

class TCheckBoxes : public TCluster {
public:
  using TCluster::TCluster;
  void draw() override;
  bool mark(int item) override;
  void press(int item) override;
};
