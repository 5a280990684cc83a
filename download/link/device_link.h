// The byte-level dialogue with a device over the program's one port: opening
// it, menu commands and their text replies, acknowledgements, the MZN text
// frame and the flash type query. Every failure is shown here; callers only
// abandon their command.
#pragma once
#include <cstddef>
#include <cstdint>
#include "link/frames.h"

class SerialPort;

constexpr int MENU_LINES = 4;               // line slots of a menu reply
constexpr int MENU_LINE_STRIDE = 50;        // characters per slot
constexpr size_t MENU_REPLY_SIZE = 201;     // four slots and the NUL after the last
constexpr size_t READER_SETTINGS_SIZE = 936;
constexpr int32_t MENU_CHAR_WAIT_MS = 500;  // wait for each character of a reply

// Opens `port` from port_number, baudrate, parity, word_length, stop_bits and
// raises DTR: 0 opened; 1 failed, after the error box "Failed to open
// communication port." (`port` then holds the failed object, whose operations
// do nothing and report no reply). The previous port must be closed first.
int OpenPort();
// Closes and frees `port` and sets it null. Safe when none is open.
void ClosePort();

// Writes a frame to `port` in one call; nothing happens without a port.
void SendFrame(const Frame &frame);
// ESC, the first two characters of code, CR.
void SendMenuCommand(const char *code);
// Clears the receive buffer, sends the command and collects up to four lines
// into `lines` (MENU_REPLY_SIZE bytes: slot i at lines + 50 * i, each line
// ending in LF and NUL, missing lines a lone LF). 0 when at least one line
// came; 1 after an error beep and "Device does not respond".
int GetMenuResponse(const char *code, char *lines);
// Clears the receive buffer, sends the command and stores the long reply in
// `area` (READER_SETTINGS_SIZE bytes, CR stored as LF, NUL after each LF).
// A silent device leaves the area as it was. Always 0.
int ReaderSettings(const char *code, char *area);
// Waits for ACK, `timeout` ms from the frame or from the last other byte:
// 0 received; 1 after an error beep and "Device does not respond.".
int GetFeedback();
// Sends the MZN text frame of text (at most 246 characters used).
void SendString(const char *text);
// MZN flash type query: 1 = 16 KB erase blocks, 2 = 64 KB erase blocks,
// -1 no answer (after an error beep and "Device does not respond").
int getflashtype();
// Block size of a chip/maker code pair: 2 (64 KB) or 1 (16 KB).
int FlashTypeOf(uint8_t chip, uint8_t maker);
