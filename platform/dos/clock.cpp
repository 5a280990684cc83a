/*
 * Builds DOS-style date and time values from one reading of the Linux realtime clock, and get_date
 * and get_time each keep one half of it. Delays and millisecond counts use the monotonic clock, so
 * setting the wall clock does not change them. delay sleeps until an absolute deadline rather than
 * for an interval.
 */
#include "dos/clock.h"

#include <cerrno>
#include <ctime>

namespace dos {

DosDateTime now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  time_t secs = ts.tv_sec;
  ::localtime_r(&secs, &tm);
  DosDateTime dt{};
  dt.date.year = static_cast<uint16_t>(tm.tm_year + 1900);
  dt.date.month = static_cast<uint8_t>(tm.tm_mon + 1);
  dt.date.day = static_cast<uint8_t>(tm.tm_mday);
  dt.date.day_of_week = static_cast<uint8_t>(tm.tm_wday);
  dt.time.hour = static_cast<uint8_t>(tm.tm_hour);
  dt.time.minute = static_cast<uint8_t>(tm.tm_min);
  // A leap second shows as 59, as a DOS clock would.
  dt.time.second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  // Ten milliseconds make one hundredth, so 123456789 ns gives 12.
  dt.time.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
  return dt;
}

DosDate get_date() { return now().date; }

DosTime get_time() { return now().time; }

void delay(unsigned ms) {
  timespec until{};
  ::clock_gettime(CLOCK_MONOTONIC, &until);
  // Nanoseconds carry into seconds. 1500 ms from 0.7 s past a second gives 1.2e9 ns, so one second
  // moves up and 0.2e9 ns stays.
  until.tv_sec += ms / 1000;
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  // Absolute deadline: an interrupted sleep resumes without drifting.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

uint64_t monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // The nanosecond part is cut off, not rounded.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace dos
