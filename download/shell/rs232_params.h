// The "RS232 parameters" dialog (SetParams, in operations.h) and its checks.
#pragma once
#include <cstdint>

// The dialog's five input lines, in the dialog's data order; sizes are the
// input lines' lengths.
struct ParamsRecord {
  char port[8];
  char baud[8];
  char parity[8];
  char data_bits[12];
  char stop_bits[8];
};

struct SerialParams {
  int16_t port_number;
  int32_t baudrate;
  char parity;
  int16_t word_length;
  int16_t stop_bits;
};

// The lines filled from the settings globals (COM port shown from 1).
ParamsRecord ParamsFromSettings();

// Reads the typed values (numbers as C's strtol: leading digits, else 0) and
// checks them; true and out filled when all are acceptable.
bool ParseParams(const ParamsRecord &rec, SerialParams &out);
