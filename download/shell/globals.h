// Program-wide state of download. Plain globals for the life of the program.
#pragma once
#include <cstdint>

class TMyApp;
class TMyEditWindow;
class SerialPort;   // the port object, download/link/serial_port.h

extern uint8_t DEBUG;                 // "/D" on the command line
extern TMyApp *XLT_Commander;         // the one application object
extern SerialPort *port;              // the open COM port (null when none)

// Kept in DOWNLOAD.SET
extern int16_t port_number;           // 0 = COM1 ... 3 = COM4
extern int32_t baudrate;
extern char parity;                   // 'N', 'E' or 'O'
extern int16_t word_length;           // 5..8
extern int16_t stop_bits;             // 1 or 2
extern uint16_t RS232MonStatus;       // bit 0 monitor open, bits 1-2 data format
extern uint16_t ScreenSize;           // 0 = 25 lines, 1 = 43/50 lines
extern int16_t download_mode;         // 0 BCR, 1 HHT, 2 JVK, 3 MZN
extern int16_t protocol_settings;     // bit 0 XON/XOFF
extern char curdir[4096];              // "C:\WORK" form

extern int16_t tkl_settings;          // TKL status dialog value
extern int32_t timeout;               // device reply time-out in ms
extern char filename[4096];            // last name chosen in a file dialog
extern TMyEditWindow *clipbrd;        // hidden clipboard editor window
extern char program_path[4096];       // directory of the program, with trailing separator
extern char tempfile_name[4096];      // program_path + "DOWNLOAD.TMP"
extern char setfile_name[4096];       // program_path + "DOWNLOAD.SET"
extern char staticbuffer[300];        // copy of the text shown by MessageBox

enum DownloadMode : int16_t { BCR = 0, HHT = 1, JVK = 2, MZN = 3 };
