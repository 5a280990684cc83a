#pragma once
// Setting up and watching the virtual PC: which line sits behind each COM
// port, power-on reset, the log of port writes and control of the clock.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "pc/line.h"

namespace pc {

// Puts `line` behind COM<index+1>; its BIOS table entry becomes the port's
// base address. Replaces whatever device was there.
void install_line(int index, std::shared_ptr<Line> line);

// Back to power-on state: lines closed, UART and 8259 registers, vector
// table and BIOS table as after boot, clock speed 1, port log empty.
void reset();

// Wakes the hardware thread (a line without a descriptor has news).
void kick();

struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const PortWrite&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PortWrite& write);
// Every outportb (and both halves of outport) while logging is on.
void set_port_logging(bool on);
std::vector<PortWrite> port_writes();
void clear_port_writes();

// Register contents as the hardware holds them, read without side effects.
struct UartSnapshot {
    std::uint8_t ier, lcr, mcr, lsr;
    std::uint16_t divisor;
};
UartSnapshot uart_snapshot(int index);
std::uint8_t pic_mask();
bool interrupts_enabled();

// Clock control for tests: set the tick count now, or run it faster.
void set_tick_count(std::uint32_t ticks);
void set_tick_speed(double factor);

} // namespace pc
