#pragma once
// Port input/output and the processor's interrupt flag of the virtual PC.
// Ports 0x3F8/0x2F8/0x3E8/0x2E8 + 0..7 reach the four modelled 8250 UARTs,
// 0x20/0x21 the master 8259; other ports read 0xFF and ignore writes.
#include <cstdint>

namespace pc {

std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);
// 16-bit transfers: low byte at `port`, high byte at `port + 1`.
std::uint16_t inport(std::uint16_t port);
void outport(std::uint16_t port, std::uint16_t value);

// cli / sti: while disabled no hardware interrupt handler starts.
void disable();
void enable();

// What a polling loop does between two looks: returns after the next
// interrupt or after about a millisecond, whichever comes first.
void idle();

} // namespace pc
