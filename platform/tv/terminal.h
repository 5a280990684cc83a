// Text devices: a scroller written to like a stream, and the terminal view
// that keeps its text in a circular character queue.
#pragma once
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>
#include "tv/scroll.h"

class TTextDevice : public TScroller, public std::streambuf {
public:
  TTextDevice(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar);
  virtual int do_sputn(const char *s, int count) = 0;

protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char *s, std::streamsize count) override;
};

// The terminal keeps characters in buffer[0 .. bufSize-1] as a circular queue:
// queBack is the oldest kept character, queFront the place for the next one;
// the queue is empty when they are equal and holds at most bufSize-1
// characters.  Lines end with '\n'.  limit.y is the number of lines (the
// scroll limit); the view draws the last size.y lines ending at queFront.
//
// Writing: do_sputn (or `otstream(t) << ...`) appends text, dropping the
// oldest whole lines when room is needed, so the queue never overflows
// whatever the window's size.  A derived view that stores characters itself
// must use storeChar(), which does the same for one character.
class TTerminal : public TTextDevice {
public:
  TTerminal(const TRect &bounds, TScrollBar *aHScrollBar, TScrollBar *aVScrollBar, ushort aBufSize);
  ~TTerminal() override;
  int do_sputn(const char *s, int count) override;
  void bufInc(ushort &val);        // next position, wrapping at bufSize
  void bufDec(ushort &val);        // previous position, wrapping
  bool canInsert(ushort amount);   // room for amount more characters
  int calcWidth();                 // longest line
  void draw() override;
  ushort nextLine(ushort pos);     // start of the line after the one at pos (or queFront)
  ushort prevLines(ushort pos, ushort lines);   // start of the line `lines` lines before pos's line end
  bool queEmpty();
  // Appends c at queFront.  When the queue is full the oldest line is
  // dropped first; returns the number of lines dropped (0 or 1) so a caller
  // that counts lines itself can follow.
  int storeChar(char c);
  // Replaces the queue by an empty one of n bytes (n >= 2).
  void setBufSize(ushort n);
  // Gives the queue n bytes (n >= 2) and keeps its text: all of it when it
  // fits, else the newest whole lines that do.  Returns the lines dropped.
  int resizeQueue(ushort n);
  // Empties the queue (limit stays as it is).
  void clearQueue();

  // The queue.  buffer points into storage owned by the terminal: never
  // delete it; use setBufSize to change its size.
  ushort bufSize;
  char *buffer;
  ushort queFront = 0;
  ushort queBack = 0;

private:
  std::vector<char> store;
};

// An output stream writing into a text device: `otstream out(term); out << x;`
class otstream : public std::ostream {
public:
  explicit otstream(TTerminal *tt) : std::ostream(tt) {}
};
