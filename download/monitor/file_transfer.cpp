// "Send data file" and "Receive data file" of the monitor's Files menu.
#include "monitor/file_transfer.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "convert/file_prompt.h"
#include "dos/safe_files.h"
#include "link/serial_port.h"
#include "shell/boxes.h"
#include "shell/file_dialog.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"
#include "tv/consts.h"
#include "tv/event.h"

InfoBox *ibx = nullptr;
int32_t prev_count = 0;
// 180 waits of one to two clock ticks in the classic serial library.
int32_t receive_quiet_ms = 15000;

namespace {

constexpr int kAbortKey = 27;  // Esc

// Typed keys for the transfer: the event loop does not run meanwhile.
int PollKey() {
  TEvent event;
  event.getKeyEvent();
  if (event.what != evKeyDown) return -1;
  return event.keyDown.keyCode;
}

// Asks for the file; false (and filename empty) when the dialog is cancelled.
bool ChooseFile(const char *title, const char *label) {
  auto *d = new TMyFileDialog("*.DAT", title, label, fdOKButton, 1);
  if (TProgram::application->validView(d) == nullptr) {
    filename[0] = '\0';
    return false;
  }
  const bool chosen = TProgram::deskTop->execView(d) != cmCancel;
  if (chosen)
    d->getData(filename);
  else
    filename[0] = '\0';
  TObject::destroy(d);
  return chosen;
}

bool FileExists(const char *name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec) && !std::filesystem::is_directory(name, ec);
}

AsciiCallbacks Callbacks(void (*idle)(const AsciiTransfer &)) {
  AsciiCallbacks cb;
  cb.message = MessageRoutine;
  cb.idle = idle;
  cb.read_key = PollKey;
  cb.quiet_timeout_ms = receive_quiet_ms;
  return cb;
}

// The info box lives for the transfer only.
class TransferBox {
public:
  TransferBox() : box_(std::make_unique<InfoBox>(" ")) { ibx = box_.get(); }
  ~TransferBox() { ibx = nullptr; }
  TransferBox(const TransferBox &) = delete;
  TransferBox &operator=(const TransferBox &) = delete;

private:
  std::unique_ptr<InfoBox> box_;
};

void ShowCount(const char *format, int32_t count) {
  if (count == prev_count) return;
  prev_count = count;
  char text[40];
  std::snprintf(text, sizeof text, format, static_cast<unsigned long>(count));
  MessageRoutine(text);
}

}  // namespace

void MessageRoutine(const char *text) {
  if (ibx != nullptr) ibx->ChangeText(text);
}

void SendIdleRoutine(const AsciiTransfer &xfer) {
  if (xfer.byte_count == -1) {
    prev_count = 0;
    return;
  }
  int32_t remaining = xfer.file_length - xfer.byte_count;
  if (remaining < 0) remaining = 0;  // a file that grew while it was sent
  ShowCount("%lu bytes to go   ", remaining);
}

void ReceiveIdleRoutine(const AsciiTransfer &xfer) {
  if (xfer.byte_count == -1) {
    prev_count = 0;
    return;
  }
  ShowCount("%lu bytes received", xfer.byte_count);
}

void SendFiles() {
  ClearTXBufferGreenleaf(port);
  if (!ChooseFile("Transmit file", "File to transmit")) return;
  if (!FileExists(filename)) {
    MessageBox("File not found", mfError);
    return;
  }
  // Only a regular file is sent: a FIFO or a device would block the open or
  // never end. The check opens without blocking; the send opens it so again.
  std::string why;
  if (!dos::open_regular_file(filename, why)) {
    std::string text = std::string("Can't read ") + filename + ": " + why;
    MessageBox(text.c_str(), mfError);
    return;
  }
  {
    TransferBox box;
    AsciiSend(port, filename, Callbacks(SendIdleRoutine), 0, 0, kAbortKey);
  }
  MessageBox("Transmission ready", mfInformation);
}

void ReceiveFiles() {
  ClearRXBuffer(port);
  // An existing file is kept unless the user says it may go: No asks for
  // another name, Cancel ends without touching anything.
  for (;;) {
    if (!ChooseFile("Receive file", "File to receive")) return;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(filename, ec))) break;
    const ushort answer = AskOverwrite();
    if (answer == cmYes) break;
    if (answer != cmNo) return;
  }
  {
    TransferBox box;
    AsciiReceive(port, filename, Callbacks(ReceiveIdleRoutine), 0, kAbortKey);
  }
  MessageBox("Receive ready", mfInformation);
}
