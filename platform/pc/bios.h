#pragma once
// The BIOS data area (segment 0x40) and the BIOS timer of the virtual PC.
#include <cstdint>
#include <string>

namespace pc {

inline constexpr std::uint16_t bios_data_segment = 0x40;
inline constexpr std::uint16_t bda_com_table = 0x00;  // four 16-bit COM base addresses
inline constexpr std::uint16_t bda_tick_count = 0x6C; // 32-bit ticks since midnight
inline constexpr std::uint32_t ticks_per_day = 0x1800B0;
inline constexpr double tick_rate_hz = 1193182.0 / 65536.0; // 18.2065 Hz

inline constexpr std::uint16_t com_base_addresses[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

// Memory reads in the BIOS data area; any other address reads 0.
// The COM table entry of a port holds its base address when the port's
// device opened (it is opened on the first look at its entry), 0 otherwise.
std::uint16_t peekw(std::uint16_t segment, std::uint16_t offset);
std::uint32_t peekl(std::uint16_t segment, std::uint16_t offset);

// The tick count at 0x40:0x6C: counts at 18.2065 Hz from the monotonic
// clock and starts again from 0 at midnight (after ticks_per_day ticks).
std::uint32_t bios_ticks();

// COMn (index n-1) names a device: the environment variable COMn when set,
// otherwise /dev/ttyS<n-1>.
std::string com_device_path(int index);

// Why port `index` has no address: its device and the reason (missing, no
// permission, in use by another program, not a serial line); empty when
// there is nothing to say.
std::string com_open_problem(int index);

// Sleeps for `ms` milliseconds (interrupts keep running meanwhile).
void delay(unsigned ms);

} // namespace pc
