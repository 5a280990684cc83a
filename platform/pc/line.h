#pragma once
// The serial line behind a modelled UART: a real tty or a test's scripted line.
#include <cstdint>

namespace pc {

class Line {
public:
    virtual ~Line() = default;
    // A descriptor the hardware thread can poll for input and output, or -1
    // for lines that wake the machine themselves (pc::kick).
    virtual int fd() const { return -1; }
    // Sends one byte; false when the line cannot take it yet.
    virtual bool write_byte(std::uint8_t byte) = 0;
    // Takes one received byte; false when none is waiting.
    virtual bool read_byte(std::uint8_t& byte) = 0;
    // Line format from the UART: divisor latch (115200 / rate) and the line
    // control register (word length, stop bits, parity, break).
    virtual void set_format(std::uint16_t divisor, std::uint8_t lcr) = 0;
    virtual void set_modem_control(bool dtr, bool rts) { (void)dtr; (void)rts; }
    // Modem status register bits 4-7 (CTS, DSR, RI, DCD).
    virtual std::uint8_t modem_status() { return 0; }
    // True once the far end is gone for good; the line is then left alone.
    virtual bool hung_up() const { return false; }
};

// The line rate a divisor gives with the PC's 1.8432 MHz UART clock.
long rate_from_divisor(std::uint16_t divisor);

} // namespace pc
