// Date, time and delays. Delays sleep on the monotonic clock (no busy wait)
// and are not cut short by signals.
#pragma once
#include <cstdint>

namespace dos {

struct DosDate {
  uint16_t year;        // e.g. 2026
  uint8_t month;        // 1..12
  uint8_t day;          // 1..31
  uint8_t day_of_week;  // 0 = Sunday .. 6 = Saturday
};

struct DosTime {
  uint8_t hour;         // 0..23
  uint8_t minute;       // 0..59
  uint8_t second;       // 0..59
  uint8_t hundredths;   // 0..99
};

struct DosDateTime {
  DosDate date;
  DosTime time;
};

// Local date and time, both from one reading of the clock (no midnight skew).
DosDateTime now();
DosDate get_date();
DosTime get_time();

// Sleeps ms milliseconds.
void delay(unsigned ms);

// Milliseconds on the monotonic clock since an arbitrary start; for time-outs.
uint64_t monotonic_ms();

}  // namespace dos
