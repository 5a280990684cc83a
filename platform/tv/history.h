// History lists by id and the history button next to an input line.
#pragma once
#include "tv/controls.h"

// Adds str to list id (moved to the end if already there; empty strings are
// ignored; at most 64 entries per list, the oldest dropped).
void historyAdd(uchar id, const char *str);
// Entry index (0 = oldest) of list id, or nullptr.
const char *historyStr(uchar id, int index);
ushort historyCount(uchar id);
void clearHistory();

// The small "↓" button after an input line: click or Down in the line opens
// the list of entries; choosing one puts it into the line.  The line's text is
// recorded into the list when the dialog ends (cmRecordHistory/release focus).
class THistory : public TView {
public:
  THistory(const TRect &bounds, TInputLine *aLink, ushort aHistoryId);
  void draw() override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  virtual void recordHistory(const char *s);
  void shutDown() override;

  TInputLine *link;
  ushort historyId;
};
