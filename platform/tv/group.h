// TGroup: a view made of sub-views, with focus, Tab order and modal loops.
#pragma once
#include "tv/view.h"

class TGroup : public TView {
public:
  explicit TGroup(const TRect &bounds);
  ~TGroup() override;
  void shutDown() override;   // destroys all sub-views

  // Sub-views form a circular list through TView::next.  first() is the
  // topmost view, `last` the bottom one.  Tab order and the data order of
  // getData/setData are insertion order (last .. first, i.e. the first
  // inserted view comes first).
  TView *first() const;
  TView *last = nullptr;
  TView *current = nullptr;   // the selected sub-view
  phaseType phase = phFocused;
  ushort endState = 0;

  void insert(TView *p);                   // in front of all others, selected if selectable
  void insertBefore(TView *p, TView *target);
  void remove(TView *p);                    // takes out without destroying
  void forEach(void (*func)(TView *, void *), void *args);
  TView *firstThat(bool (*func)(TView *, void *), void *args);
  TView *firstMatch(ushort aState, ushort aOptions);
  TView *at(int index);
  int indexOf(TView *p);

  void selectNext(bool forwards);
  bool focusNext(bool forwards);
  void setCurrent(TView *p, selectMode mode);
  void resetCurrent();

  ushort execView(TView *p);   // runs p modally inside this group; p stays inserted if it was
  ushort execute() override;
  void endModal(ushort command) override;
  virtual void eventError(TEvent &event);

  void draw() override;
  void redraw();
  void lock() { ++lockFlag; }
  void unlock();
  void changeBounds(const TRect &bounds) override;
  void handleEvent(TEvent &event) override;
  void setState(ushort aState, bool enable) override;
  bool valid(ushort command) override;
  ushort getHelpCtx() override;
  void awaken() override;
  ushort dataSize() override;
  void getData(void *rec) override;
  void setData(void *rec) override;
  void resetCursor() override;

  uchar lockFlag = 0;

  // list operations without drawing or focus changes
  void insertView(TView *p, TView *target);
  void removeView(TView *p);
  // takes out and destroys every sub-view without drawing or focus changes
  void destroySubViews();
};
