// The serial port object and its operations: buffered, exclusive access to one
// COM port over termios, with time-limited reads and plain-text file transfer.
//
// COM ports map to device files through the environment: COM1 ... COM4, when
// set, name the device (COM1=/dev/ttyUSB0); otherwise COMn is /dev/ttyS<n-1>.
//
// Every operation accepts a null port or a port whose open failed and then
// does nothing and reports an error (reads: "no byte"). A port whose device
// went away (adapter pulled, peer hung up) is marked lost: reads report "no
// byte" at once instead of waiting out their time, and the bytes still queued
// for it are dropped. The next write tries to reopen the same device with the
// same line settings, so a device that comes back works again without
// restarting the program. The file
// descriptor number (PortFd) stays the same for the life of the object, also
// across such a reopen, so it can stay registered with the event wait.
//
// Writes never wait: they go into the port's transmit queue and as much as the
// kernel takes at once is handed to it. The rest goes out as the line takes it:
// in every wait of ReadCharTimed, whenever PortSendQueued is called, and
// through the event loop, which wakes on PortTxWakeFd while the queue has
// bytes the line can take. Flow control holding the line (XOFF) or a device
// that stops reading therefore only fills the queue; bytes are never dropped
// or sent twice, and only a closed or lost line discards them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Results of the port operations: 0 or more is success, negative a failure.
enum : int {
  PORT_OK = 0,
  PORT_NO_DATA = -8,        // no byte received (in time)
  PORT_OPEN_FAILED = -2,    // the device cannot be opened
  PORT_IN_USE = -3,         // another program holds the port
  PORT_BAD_SETTINGS = -4,   // rate, parity, word length or stop bits not possible
  PORT_LINE_LOST = -5,      // the device went away; reopened on the next write
  PORT_NO_PORT = -6,        // null port
  PORT_WRITE_FAILED = -7,   // bytes could not be queued
};

// Transmit queue room that AsciiSend keeps to (WriteBufferGreenleaf itself
// always queues everything it is given).
constexpr size_t TX_QUEUE_SIZE = 16384;

// Wait arguments of ReadCharTimed.
enum : int32_t { WAIT_LOOK_ONCE = 0, WAIT_FOREVER = -1 };

struct LineSettings {
  int32_t baud = 9600;
  char parity = 'N';        // N, E, O, M or S, either case
  int word_length = 8;      // 5..8
  int stop_bits = 1;        // 1 or 2
};

class SerialPort {
public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort &) = delete;
  SerialPort &operator=(const SerialPort &) = delete;

  // Negative when the open failed (PORT_OPEN_FAILED, PORT_IN_USE,
  // PORT_BAD_SETTINGS) or the line was lost (PORT_LINE_LOST); else PORT_OK.
  int status = PORT_NO_PORT;
  std::string device;       // the device file this port was opened on
  LineSettings line;        // the line settings last applied
  bool dtr = false;
  bool xon_xoff = false;

  int open_error = 0;       // errno of a failed open (ENOTTY: not a serial line)

  // Implementation state (serial_port.cpp).
  int fd = -1;              // stays the same number for the object's life
  int quiet_fd = -1;        // write end of the idle pipe behind a lost line
  std::vector<uint8_t> rx;  // bytes read from the device, not yet taken
  size_t rx_pos = 0;        // next byte of rx to hand out
  std::vector<uint8_t> tx;  // transmit queue: bytes not yet taken by the kernel
  size_t tx_pos = 0;        // next byte of tx to hand to the kernel
  int tx_wake = -1;         // epoll descriptor: readable while tx can move
  bool tx_armed = false;    // fd registered in tx_wake for EPOLLOUT
  bool low_latency = false; // the driver's low-latency flag was set by us
  int saved_serial_flags = 0;
};

// Device file of COM port `index` (0 = COM1) by the environment rule above.
std::string ComDevicePath(int index);

// Why a port did not open, for the user: "No such file or directory",
// "Permission denied \xC4 add your user to the group that owns the device
// (often dialout)" (code page 437 dash), "in use by another program", "not a
// serial line", or the system's text for other errors. Empty for an open port.
std::string PortOpenReason(const SerialPort *p);

// Opens COM port `index` (0 = COM1) with the given line settings. Never null;
// check `status`. A port held by another program fails with PORT_IN_USE.
std::unique_ptr<SerialPort> PortOpenGreenleaf(int index, int32_t baud, char parity,
                                              int word_length, int stop_bits);
// The same on a named device file (used by PortOpenGreenleaf and by tests).
std::unique_ptr<SerialPort> PortOpenDevice(const std::string &device, int32_t baud,
                                           char parity, int word_length, int stop_bits);

// Re-programs the open line at once (any rate, 10472 included). 0 or negative.
int PortSetGreenleaf(SerialPort *p, int32_t baud, char parity, int word_length,
                     int stop_bits);
int SetDTRGreenleaf(SerialPort *p, int on);
int UseXonXoffGreenleaf(SerialPort *p, int on);

// Queues bytes for sending and returns at once with the count queued (always
// all of them), or a negative result when there is no usable line.
int WriteBufferGreenleaf(SerialPort *p, const void *bytes, size_t count);
int WriteBufferGreenleaf(SerialPort *p, const std::vector<uint8_t> &bytes);
// Queues the low 8 bits of c.
int WriteCharGreenleaf(SerialPort *p, int c);

// Next received byte (0..255) without waiting, or PORT_NO_DATA.
int ReadCharGreenleaf(SerialPort *p);
// Next received byte (0..255), returned the moment it arrives; PORT_NO_DATA
// (-8) when none came within `ms` milliseconds. 0 looks once, -1 waits
// without limit (a lost line still ends the wait at once).
int ReadCharTimed(SerialPort *p, int32_t ms);
// Number of received bytes waiting (0 when none or no port).
int RXCount(SerialPort *p);
// Discards every byte already received.
int ClearRXBuffer(SerialPort *p);
// Drops bytes queued but not yet sent.
int ClearTXBufferGreenleaf(SerialPort *p);
// Bytes queued and not yet taken by the kernel (0 when none or no port).
int TXCount(const SerialPort *p);
// Hands the kernel as much of the queue as it takes now, without waiting.
// Returns what is still queued, or a negative result when the line is lost.
int PortSendQueued(SerialPort *p);
// Waits up to ms (-1: no limit) until the queue has room for `count` bytes
// (counted against TX_QUEUE_SIZE), sending meanwhile. True when there is
// room; false on time-out or a lost line.
bool WaitTXRoom(SerialPort *p, size_t count, int32_t ms);
// Descriptor that is readable while queued bytes wait and the line can take
// some, or -1: add it to the event wait and call PortSendQueued when it fires.
int PortTxWakeFd(const SerialPort *p);
// Descriptor to wait on for incoming bytes, or -1. Readable means: call
// ReadCharGreenleaf until it reports PORT_NO_DATA.
int PortFd(const SerialPort *p);

// ---- Plain-text file transfer ------------------------------------------------
//
// The UI owns the keyboard, so the transfer asks the caller for typed keys
// through `read_key` (return the key's character code, or a negative value when
// no key is waiting; extended keys may be passed as their 16-bit code, only the
// low byte is used). The abort key (27) ends either transfer; while receiving,
// every other key is sent to the port, while sending other keys are dropped.
struct AsciiTransfer {
  int32_t byte_count = -1;  // -1 while setting up, 0 once the file is open, then bytes moved
  int32_t file_length = 0;  // size of the file being sent (0 when receiving)
};

struct AsciiCallbacks {
  std::function<void(const char *text)> message;         // progress and error texts
  std::function<void(const AsciiTransfer &xfer)> idle;   // called repeatedly while running
  std::function<int()> read_key;                         // keyboard poll, may be empty
  int32_t quiet_timeout_ms = 15000;                      // receive ends after this much silence
};

// Result of the transfers: 0 finished, otherwise one of these.
enum : int {
  ASCII_ABORTED = -20,      // the user pressed the abort key
  ASCII_FILE_ERROR = -21,   // the file could not be opened, read or written
  ASCII_LINE_ERROR = -22,   // the port is not usable or the line was lost
};

// Sends the file as plain text, line by line. strip_lf: drop LF bytes;
// line_pause_ms: pause after each line. Messages: "Opening file %s",
// "Sending file", "Transfer complete", "User hit abort key", "Cannot open file %s",
// "Communication line lost".
int AsciiSend(SerialPort *p, const char *file_name, const AsciiCallbacks &cb,
              int strip_lf, int32_t line_pause_ms, int abort_key);
// Stores every received byte in the file (created or overwritten) until the
// line stays quiet for cb.quiet_timeout_ms or the abort key is pressed.
// strip_lf: drop LF bytes. Messages as AsciiSend, with "Receiving file".
int AsciiReceive(SerialPort *p, const char *file_name, const AsciiCallbacks &cb,
                 int strip_lf, int abort_key);
