// Plain-text file send and receive over the port, with the caller's progress,
// message and keyboard callbacks.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "link/serial_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

constexpr int kSlice = 50;  // ms between looks at the keyboard while waiting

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

// Writes one piece, waiting in short slices for room so the abort key stays
// live while flow control holds the line.
int WritePiece(SerialPort *p, const AsciiCallbacks &cb, AsciiTransfer &x, int abort_key,
               const char *data, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t part = n - done < 256 ? n - done : 256;
    int r = WriteBufferGreenleaf(p, data + done, part);
    if (r == PORT_WRITE_FAILED) {
      // Held back for a while; keep trying until the user gives up.
      if (Aborted(cb, abort_key, Key(cb))) return ASCII_ABORTED;
      Idle(cb, x);
      continue;
    }
    if (r < 0) {
      Say(cb, "Communication line lost");
      return ASCII_LINE_ERROR;
    }
    done += static_cast<size_t>(r);
    x.byte_count += r;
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
  FilePtr f(std::fopen(file_name, "rb"), &std::fclose);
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

  std::string line;
  for (;;) {
    int c = std::fgetc(f.get());
    if (c != EOF) {
      if (c == '\n' && strip_lf) {
        x.byte_count += 1;  // counted as done, so the progress reaches the file length
      } else {
        line.push_back(static_cast<char>(c));
      }
      if (c != '\n') continue;
    }
    if (!line.empty()) {
      int r = WritePiece(p, cb, x, abort_key, line.data(), line.size());
      if (r != 0) return r;
      line.clear();
    }
    if (c == EOF) break;
    if (line_pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(line_pause_ms));
  }
  if (std::ferror(f.get())) {
    Say(cb, std::string("Cannot read file ") + file_name);
    return ASCII_FILE_ERROR;
  }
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
