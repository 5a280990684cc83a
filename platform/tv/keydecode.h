// Decoding of the bytes a terminal sends for keys and mouse actions into
// framework events.  A pure function over a byte string, so it is testable.
#pragma once
#include <cstddef>
#include <string_view>
#include "tv/event.h"

namespace tv {

enum class DecodeStatus {
  complete,     // ev holds the event, `used` bytes consumed
  incomplete,   // a prefix of a longer sequence: wait for more bytes (or a short time-out)
  unknown,      // an unknown sequence of `used` bytes: skip it
};

struct DecodeResult {
  DecodeStatus status;
  size_t used;
};

// Decodes one event from the start of bytes.  Understands: printable ASCII
// and UTF-8 (mapped to code page 437 where possible, else '?'), control keys
// (Ctrl-A..Z, Tab, Enter, Backspace 0x7F/0x08, Esc), ESC-prefixed Alt+key,
// xterm/VT220/linux-console function keys (F1..F12, SS3 and CSI forms, CSI n ~),
// cursor/editing keys with xterm modifiers (;2 Shift, ;3 Alt, ;5 Ctrl ...),
// Shift-Tab (CSI Z), and SGR (1006) and X10 mouse reports.
// A lone ESC is `incomplete`; at the end of input (atEnd) it is the Esc key.
DecodeResult decodeInput(std::string_view bytes, TEvent &ev, bool atEnd = false);

// Maps a Unicode code point to code page 437 (0 if it has no CP437 form);
// and code page 437 to Unicode for drawing.
uchar unicodeToCp437(char32_t cp);
char32_t cp437ToUnicode(uchar c);

// How a code page 437 glyph is drawn where the locale cannot show it: with
// the terminal's line-drawing set (acs: its acsc key, 'q' for a horizontal
// line; 0 for none) or else the plain ASCII stand-in ('-', '#', '^', '?').
struct Cp437Fallback {
  char acs;
  char ascii;
};
Cp437Fallback cp437Fallback(uchar c);

}  // namespace tv
