// Plain-text file send and receive over the port, with the caller's progress,
// message and keyboard callbacks.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "dos/safe_files.h"
#include "link/serial_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

constexpr int kSlice = 50;      // ms between looks at the keyboard while waiting
constexpr size_t kPiece = 512;  // bytes of the file read and queued at a time

void Say(const AsciiCallbacks &cb, const std::string &text) {
  if (cb.message) cb.message(text.c_str());
}

void Idle(const AsciiCallbacks &cb, const AsciiTransfer &x) {
  if (cb.idle) cb.idle(x);
}

// Next typed key (low byte of its code), or -1.
int Key(const AsciiCallbacks &cb) {
  if (!cb.read_key) return -1;
  int k = cb.read_key();
  return k < 0 ? -1 : (k & 0xFF);
}

bool Aborted(const AsciiCallbacks &cb, int abort_key, int key) {
  if (key < 0 || key != (abort_key & 0xFF)) return false;
  Say(cb, "User hit abort key");
  return true;
}

// Waits until the transmit queue has room for n more bytes (n = TX_QUEUE_SIZE:
// until it is empty), with the progress and the abort key live meanwhile.
int WaitForRoom(SerialPort *p, const AsciiCallbacks &cb, const AsciiTransfer &x, int abort_key, size_t n) {
  while (!WaitTXRoom(p, n, kSlice)) {
    if (!p || p->status < 0) {
      Say(cb, "Communication line lost");
      return ASCII_LINE_ERROR;
    }
    Idle(cb, x);
    if (Aborted(cb, abort_key, Key(cb))) return ASCII_ABORTED;
  }
  return 0;
}

// A lost or failed port gets one chance to reopen before a transfer.
bool LineReady(SerialPort *p) {
  if (p && p->status >= 0) return true;
  return WriteBufferGreenleaf(p, "", 0) >= 0;
}

}  // namespace

int AsciiSend(SerialPort *p, const char *file_name, const AsciiCallbacks &cb, int strip_lf,
              int32_t line_pause_ms, int abort_key) {
  AsciiTransfer x;
  Idle(cb, x);
  Say(cb, std::string("Opening file ") + file_name);
  // Never blocks on a FIFO or a device, and never takes a stream that cannot
  // be read to its end.
  std::string error;
  dos::Stream f = dos::open_regular_file(file_name, error);
  if (!f) {
    Say(cb, std::string("Cannot open file ") + file_name);
    return ASCII_FILE_ERROR;
  }
  if (std::fseek(f.get(), 0, SEEK_END) == 0) {
    long size = std::ftell(f.get());
    x.file_length = size > 0 ? static_cast<int32_t>(size) : 0;
    std::rewind(f.get());
  }
  if (!LineReady(p)) {
    Say(cb, "Communication line lost");
    return ASCII_LINE_ERROR;
  }
  x.byte_count = 0;
  Idle(cb, x);
  Say(cb, std::string("Sending file ") + file_name);

  // The file goes out line by line, in pieces of bounded size however long a
  // line is; the abort key is looked at after each piece.
  char piece[kPiece];
  std::string out;
  for (;;) {
    size_t n = std::fread(piece, 1, sizeof piece, f.get());
    if (n == 0) break;
    for (size_t at = 0; at < n;) {
      size_t end = n;
      if (const void *lf = std::memchr(piece + at, '\n', n - at))
        end = static_cast<size_t>(static_cast<const char *>(lf) - piece) + 1;
      out.assign(piece + at, end - at);
      if (strip_lf) std::erase(out, '\n');  // counted as done all the same
      if (int r = WaitForRoom(p, cb, x, abort_key, out.size()); r != 0) return r;
      if (WriteBufferGreenleaf(p, out.data(), out.size()) < 0) {
        Say(cb, "Communication line lost");
        return ASCII_LINE_ERROR;
      }
      x.byte_count += static_cast<int32_t>(end - at);
      Idle(cb, x);
      if (Aborted(cb, abort_key, Key(cb))) return ASCII_ABORTED;
      if (line_pause_ms > 0 && piece[end - 1] == '\n') {
        if (int r = WaitForRoom(p, cb, x, abort_key, TX_QUEUE_SIZE); r != 0) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(line_pause_ms));
      }
      at = end;
    }
  }
  if (std::ferror(f.get())) {
    Say(cb, std::string("Cannot read file ") + file_name);
    return ASCII_FILE_ERROR;
  }
  // Done once the line has taken everything.
  if (int r = WaitForRoom(p, cb, x, abort_key, TX_QUEUE_SIZE); r != 0) return r;
  Say(cb, "Transfer complete");
  return 0;
}

int AsciiReceive(SerialPort *p, const char *file_name, const AsciiCallbacks &cb, int strip_lf,
                 int abort_key) {
  AsciiTransfer x;
  Idle(cb, x);
  Say(cb, std::string("Opening file ") + file_name);
  FilePtr f(std::fopen(file_name, "wb"), &std::fclose);
  if (!f) {
    Say(cb, std::string("Cannot open file ") + file_name);
    return ASCII_FILE_ERROR;
  }
  if (!LineReady(p)) {
    Say(cb, "Communication line lost");
    return ASCII_LINE_ERROR;
  }
  x.byte_count = 0;
  Idle(cb, x);
  Say(cb, std::string("Receiving file ") + file_name);

  auto last_byte = Clock::now();
  for (;;) {
    int key = Key(cb);
    if (Aborted(cb, abort_key, key)) return ASCII_ABORTED;
    if (key >= 0) WriteCharGreenleaf(p, key);

    int c = ReadCharTimed(p, kSlice);
    if (c >= 0) {
      // Take the whole burst before looking at the keyboard again.
      do {
        if (!(strip_lf && c == '\n') && std::fputc(c, f.get()) == EOF) {
          Say(cb, std::string("Cannot write file ") + file_name);
          return ASCII_FILE_ERROR;
        }
        x.byte_count += 1;
        c = ReadCharTimed(p, WAIT_LOOK_ONCE);
      } while (c >= 0);
      last_byte = Clock::now();
      Idle(cb, x);
      continue;
    }
    Idle(cb, x);
    if (!p || p->status < 0) {
      Say(cb, "Communication line lost");
      return ASCII_LINE_ERROR;
    }
    auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte);
    if (quiet.count() >= cb.quiet_timeout_ms) break;
  }
  if (std::fflush(f.get()) != 0) {
    Say(cb, std::string("Cannot write file ") + file_name);
    return ASCII_FILE_ERROR;
  }
  Say(cb, "Transfer complete");
  return 0;
}
