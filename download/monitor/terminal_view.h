// The monitor's terminal view: received and typed bytes in the current data
// format (Normal, Hexadecimal, ASCII), filling from the top and pushing the
// oldest line out once the view is full.
#pragma once
#include <cstdint>
#include "tv/terminal.h"

// Size of the terminal's character queue at its start: a zoomed monitor on
// a 50-line screen (78 x 46 cells) needs at most 46 x 79 bytes with the line
// ends. A larger view gets a larger queue (MonitorQueueSize).
inline constexpr uint16_t kMonitorQueueSize = 4080;

// The queue that holds a full view of width x height: every line with its
// line end, and the one byte a circular queue keeps free; never below
// kMonitorQueueSize, at most what the queue can index.
uint16_t MonitorQueueSize(int width, int height);

// Data format bits of RS232MonStatus.
inline constexpr uint16_t kMonitorOpenBit = 0x0001;
inline constexpr uint16_t kFormatMask = 0x0006;
inline constexpr uint16_t kFormatNormal = 0x0000;
inline constexpr uint16_t kFormatHex = 0x0002;
inline constexpr uint16_t kFormatAscii = 0x0006;

// Writes the display text of c: its control-code name in angle brackets for
// 0..31 ("<NUL>" ... "<US>"), otherwise c itself, as a string.
void ConvAscii(uint8_t c, char (&text)[6]);

class TMyTerminal : public TTerminal {
public:
  explicit TMyTerminal(const TRect &bounds);
  ~TMyTerminal() override;

  // Shows one byte in the data format held in RS232MonStatus (no redraw).
  void Insert(uint8_t c);
  // Puts one character into the terminal: CR and LF break the line, a line
  // reaching the view's width wraps, a line beyond the view's height pushes
  // the oldest one out; NUL is ignored. No redraw.
  void insert_char(char c);
  // Empties the terminal; the next character goes to the top-left corner.
  void ClearTerminal();

  // A smaller view keeps only the newest lines that fit; a larger one gets a
  // queue that holds it whole.
  void changeBounds(const TRect &bounds) override;

private:
  // Drops oldest lines until no more than max_lines remain.
  void DropLinesAbove(int max_lines);
};
