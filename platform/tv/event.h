// The event record and the message helper.
#pragma once
#include "tv/consts.h"
#include "tv/keys.h"
#include "tv/types.h"

struct MouseEventType {
  TPoint where;
  ushort eventFlags = 0;   // meFlags below
  ushort controlKeyState = 0;
  uchar buttons = 0;
  bool doubleClick = false;
};

enum : ushort { meMouseMoved = 0x01, meDoubleClick = 0x02 };

struct CharScanType {
  uchar charCode;
  uchar scanCode;
};

struct KeyDownEvent {
  union {
    ushort keyCode;
    CharScanType charScan;   // little-endian: charCode is the low byte
  };
  ushort controlKeyState;
};

struct MessageEvent {
  ushort command;
  union {
    void *infoPtr;
    long infoLong;
    ushort infoWord;
    short infoInt;
    uchar infoByte;
    char infoChar;
  };
};

struct TEvent {
  ushort what = evNothing;
  union {
    MouseEventType mouse;
    KeyDownEvent keyDown;
    MessageEvent message;
  };
  TEvent() : mouse() {}
  // Fills the event from the keyboard/mouse source of the current screen;
  // evNothing when nothing is waiting.  Used by TProgram::getEvent.
  void getMouseEvent();
  void getKeyEvent();
};

class TView;
// Sends an event (evCommand/evBroadcast) to receiver; returns the event's
// infoPtr if some view handled (cleared) it, else nullptr.
void *message(TView *receiver, ushort what, ushort command, void *infoPtr);
