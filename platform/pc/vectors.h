#pragma once
// The interrupt vector table of the virtual PC.
#include <cstdint>

namespace pc {

// An interrupt service routine. Hardware interrupts call it on the
// machine's hardware thread, one at a time.
using InterruptHandler = void (*)();

inline constexpr int irq_vector_base = 0x08; // IRQ n of the master 8259 is vector 8 + n

InterruptHandler getvect(int vector);
void setvect(int vector, InterruptHandler handler);

} // namespace pc
