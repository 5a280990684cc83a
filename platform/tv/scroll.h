// Scroll bars, scrollers and list viewers.
#pragma once
#include <string>
#include <vector>
#include "tv/group.h"

class TScrollBar : public TView {
public:
  explicit TScrollBar(const TRect &bounds);   // vertical if width is 1
  void draw() override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  virtual void scrollDraw();              // broadcasts cmScrollBarChanged to the owner
  virtual int scrollStep(int part);
  void setParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep);
  void setRange(int aMin, int aMax);
  void setStep(int aPgStep, int aArStep);
  void setValue(int aValue);

  int value = 0, minVal = 0, maxVal = 0, pgStep = 1, arStep = 1;
  char chars[5];   // arrows, page area, indicator

protected:
  int getPos();
  int getSize();
};

// A view showing a part of a larger virtual area (delta .. delta+size of limit).
class TScroller : public TView {
public:
  TScroller(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar);
  void changeBounds(const TRect &bounds) override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  virtual void scrollDraw();
  void scrollTo(int x, int y);
  void setLimit(int x, int y);
  void setState(ushort aState, bool enable) override;
  void checkDraw();
  void shutDown() override;

  TPoint delta;
  TPoint limit;
  TScrollBar *hScrollBar, *vScrollBar;

protected:
  uchar drawLock = 0;
  bool drawFlag = false;
  void showSBar(TScrollBar *sBar);
};

// Items 0..range-1 in numCols columns; focused is the current item.
class TListViewer : public TView {
public:
  TListViewer(const TRect &bounds, ushort aNumCols, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar);
  void changeBounds(const TRect &bounds) override;
  void draw() override;
  virtual void focusItem(int item);
  TPalette &getPalette() const override;
  virtual void getText(char *dest, int item, int maxLen);
  virtual bool isSelected(int item);
  void handleEvent(TEvent &event) override;
  virtual void selectItem(int item);      // broadcasts cmListItemSelected
  void setRange(int aRange);
  void setState(ushort aState, bool enable) override;
  virtual void focusItemNum(int item);
  void shutDown() override;

  TScrollBar *hScrollBar, *vScrollBar;
  int numCols;
  int topItem = 0;
  int focused = 0;
  int range = 0;
};

// A list of strings (our own deviation: a vector instead of a collection).
// dataSize/getData/setData transfer nothing; read `focused` instead.
class TListBox : public TListViewer {
public:
  TListBox(const TRect &bounds, ushort aNumCols, TScrollBar *aScrollBar);
  void getText(char *dest, int item, int maxLen) override;
  virtual void newList(std::vector<std::string> aList);
  ushort dataSize() override { return 0; }
  void getData(void *) override {}
  void setData(void *) override {}
  std::vector<std::string> items;
};

// A list box kept sorted, with incremental search by typed characters.
class TSortedListBox : public TListBox {
public:
  TSortedListBox(const TRect &bounds, ushort aNumCols, TScrollBar *aScrollBar);
  void handleEvent(TEvent &event) override;
  void newList(std::vector<std::string> aList) override;

protected:
  std::string searchText;
};
