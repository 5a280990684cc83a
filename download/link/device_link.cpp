#include "link/device_link.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "link/serial_port.h"
#include "shell/face.h"
#include "shell/globals.h"
#include "tv/consts.h"

namespace {

// The object behind the global `port`.
std::unique_ptr<SerialPort> open_port;

void NoResponse(const char *text) {
  ErrorSignal();
  Tell(text, mfError);
}

}  // namespace

int OpenPort() {
  // A port still open here would hold the line's lock against its successor.
  ClosePort();
  open_port = PortOpenGreenleaf(port_number, baudrate, parity, word_length, stop_bits);
  port = open_port.get();
  // Remembered also by a failed port, so the line it may open later has DTR up.
  SetDTRGreenleaf(port, 1);
  if (port->status < 0) {
    // Which device and why, so the user can put it right (a wrong COMn
    // setting, the dialout group, another program on the line).
    const std::string device = port->device.empty() ? "COM" + std::to_string(port_number + 1) : port->device;
    std::snprintf(staticbuffer, sizeof staticbuffer, "Failed to open communication port.\n%s: %s",
                  device.c_str(), PortOpenReason(port).c_str());
    TellSized(60, 10, staticbuffer, mfError);
    return 1;
  }
  return 0;
}

void ClosePort() {
  if (port == open_port.get()) port = nullptr;
  open_port.reset();
}

void SendFrame(const Frame &frame) { WriteBufferGreenleaf(port, frame); }

void SendMenuCommand(const char *code) { SendFrame(MenuCommandFrame(code)); }

int GetMenuResponse(const char *code, char *lines) {
  ClearRXBuffer(port);
  SendMenuCommand(code);
  int l = 0, c = 0;
  while (l < MENU_LINES && c < MENU_LINE_STRIDE) {
    int ch = ReadCharTimed(port, MENU_CHAR_WAIT_MS);
    if (ch < 0) break;
    if (ch == CR) ch = LF;
    char *slot = lines + l * MENU_LINE_STRIDE;
    slot[c++] = static_cast<char>(ch);
    if (ch == LF) {
      slot[c] = '\0';  // may fall on the next slot's first position
      ++l;
      c = 0;
    }
  }
  if (l == 0) {
    NoResponse("Device does not respond");
    return 1;
  }
  for (int i = l; i < MENU_LINES; ++i) std::memcpy(lines + i * MENU_LINE_STRIDE, "\n", 2);
  return 0;
}

int ReaderSettings(const char *code, char *area) {
  ClearRXBuffer(port);
  SendMenuCommand(code);
  size_t n = 0;
  while (n < READER_SETTINGS_SIZE) {
    int ch = ReadCharTimed(port, MENU_CHAR_WAIT_MS);
    if (ch < 0) break;
    if (ch == CR) ch = LF;
    area[n++] = static_cast<char>(ch);
    if (ch == LF && n < READER_SETTINGS_SIZE) area[n++] = '\0';
  }
  return 0;
}

int GetFeedback() {
  for (;;) {
    int ch = ReadCharTimed(port, timeout);
    if (ch == ACK) return 0;
    if (ch < 0) {
      NoResponse("Device does not respond.");
      return 1;
    }
    // Any other byte (NAK, echo, noise): wait the full time again.
  }
}

void SendString(const char *text) { SendFrame(MznTextFrame(text ? text : "")); }

int FlashTypeOf(uint8_t chip, uint8_t maker) {
  if (maker == 0x01 && chip == 0xA4) return 2;
  if ((maker == 0x01 || maker == 0x20) && chip == 0xE2) return 2;
  return 1;
}

int getflashtype() {
  ClearRXBuffer(port);
  ClearTXBufferGreenleaf(port);
  SendFrame(MznFlashTypeQueryFrame());
  int chip = ReadCharTimed(port, timeout);
  // Without a chip code there is nothing to classify; no point waiting for more.
  int maker = chip < 0 ? PORT_NO_DATA : ReadCharTimed(port, timeout);
  if (chip < 0 || maker < 0) {
    NoResponse("Device does not respond");
    return -1;
  }
  (void)ReadCharTimed(port, timeout);  // third byte: read, not used
  return FlashTypeOf(static_cast<uint8_t>(chip), static_cast<uint8_t>(maker));
}
