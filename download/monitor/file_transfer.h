// Sending and receiving a whole file as plain text over the monitor's port,
// with the progress shown in an info box.
#pragma once
#include <cstdint>

class InfoBox;
struct AsciiTransfer;

// The info box of the transfer in progress (null otherwise).
extern InfoBox *ibx;
// The last count shown by a progress routine.
extern int32_t prev_count;
// How long the receive waits on a quiet line before it ends (milliseconds).
extern int32_t receive_quiet_ms;

// The transfer's message routine: its text replaces the info box's.
void MessageRoutine(const char *text);
// Progress routines: "%lu bytes to go   " and "%lu bytes received", redrawn
// only when the count changes.
void SendIdleRoutine(const AsciiTransfer &xfer);
void ReceiveIdleRoutine(const AsciiTransfer &xfer);
