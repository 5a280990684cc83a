/*
 * Defines the program-wide globals with their start values: COM1 at 9600 baud, no parity, 8 data
 * bits, 1 stop bit, the BCR family and a 5000 ms time-out, with null pointers and empty path
 * buffers.
 */
#include "shell/globals.h"

uint8_t DEBUG = 0;
TMyApp *XLT_Commander = nullptr;
SerialPort *port = nullptr;

int16_t port_number = 0;
int32_t baudrate = 9600;
char parity = 'N';
int16_t word_length = 8;
int16_t stop_bits = 1;
uint16_t RS232MonStatus = 0;
uint16_t ScreenSize = 0;
int16_t download_mode = 0;
int16_t protocol_settings = 0;
char curdir[4096] = "";

int16_t tkl_settings = 0;
int32_t timeout = 5000;
char filename[4096] = "";
TMyEditWindow *clipbrd = nullptr;
char program_path[4096] = "";
char tempfile_name[4096] = "";
char setfile_name[4096] = "";
char staticbuffer[300] = "";
