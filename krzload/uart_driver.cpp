/*
 * Drives one 8250 UART at com_base through two rings of ring_size bytes. put_com fills the
 * transmit ring and turns the transmitter interrupt on. com_handler empties that ring into the
 * UART and fills the receive ring, which get_com reads back. Each ring position has one writer, so
 * the two sides share the rings through acquire and release operations without turning interrupts
 * off. com_base must hold the port address, as get_port_address returns it, before any register
 * access. enable_com_intr comes before traffic, and disable_com_intr puts the saved vector back.
 */
#include "uart_driver.h"

#include "pc/bios.h"
#include "pc/ports.h"

std::uint16_t com_base = 0;
pc::InterruptHandler old_handler = nullptr;
std::uint8_t tx_buffer[ring_size];
std::atomic<std::uint16_t> tx_in{0};
std::atomic<std::uint16_t> tx_out{0};
std::uint8_t rx_buffer[ring_size];
std::atomic<std::uint16_t> rx_in{0};
std::atomic<std::uint16_t> rx_out{0};
std::atomic<std::uint16_t> rx_at_tx_end{0};

namespace {

constexpr std::uint16_t pic_command = 0x20;
constexpr std::uint16_t pic_mask = 0x21;
constexpr std::uint8_t end_of_interrupt = 0x20;
constexpr std::uint8_t lcr_dlab = 0x80;
constexpr std::uint8_t mcr_out2 = 0x08;
constexpr std::uint8_t ier_rx = 0x01;
constexpr std::uint8_t ier_tx = 0x02;
constexpr std::uint8_t lsr_thr_empty = 0x20;

// Wraps at ring_size, so 4095 gives 0.
std::uint16_t advance(std::uint16_t position) { return static_cast<std::uint16_t>((position + 1) % ring_size); }

std::uint8_t in(std::uint16_t offset) { return pc::inportb(com_base + offset); }
void out(std::uint16_t offset, std::uint8_t value) { pc::outportb(com_base + offset, value); }

struct Divisor {
    std::int32_t rate;
    std::uint16_t divisor;
};
// Each divisor is 115200 divided by the rate, so 9600 gives 12.
constexpr Divisor divisors[] = {{115200, 1}, {57600, 2}, {38400, 3}, {19200, 6}, {9600, 12},
                                {4800, 24},  {2400, 48}, {1200, 96}, {600, 192}, {300, 384}};

// Handler side of the transmit ring: send the next byte, or switch the
// transmitter interrupt off when the ring is empty.
void transmit_step() {
    std::uint16_t out_pos = tx_out.load(std::memory_order_relaxed);
    // Equal positions mean nothing is queued, so the transmitter interrupt goes off until put_com
    // turns it on again.
    if (out_pos == tx_in.load(std::memory_order_acquire)) {
        out(uart_ier, in(uart_ier) & ~ier_tx);
    } else {
        out(uart_data, tx_buffer[out_pos]);
        std::uint16_t next = advance(out_pos);
        // The byte just written is the last queued one, so rx_in now marks where answers to this
        // frame can begin.
        if (next == tx_in.load(std::memory_order_acquire)) {
            rx_at_tx_end.store(rx_in.load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        // The release store pairs with the acquire load in wait_tx_sent, so the wait ends only
        // after the byte went to the UART.
        tx_out.store(next, std::memory_order_release);
    }
}

// Elapsed BIOS ticks, summed from step to step, so the count starting again
// at midnight neither ends nor stretches a wait.
struct TickWait {
    std::uint32_t limit;
    // Read when start_wait builds the value, so the wait counts from that call.
    std::uint32_t previous = pc::bios_ticks();
    std::uint32_t elapsed = 0;
};

TickWait start_wait(int ticks) { return TickWait{static_cast<std::uint32_t>(static_cast<std::int32_t>(ticks))}; }

bool wait_over(TickWait& wait) {
    std::uint32_t now = pc::bios_ticks();
    // A midnight wrap is summed across the day boundary. With previous at ticks_per_day - 2 and
    // now at 3, elapsed grows by 5.
    wait.elapsed += now >= wait.previous ? now - wait.previous : now + pc::ticks_per_day - wait.previous;
    wait.previous = now;
    return wait.elapsed >= wait.limit;
}

} // namespace

void reset_rings() {
    tx_in = 0;
    tx_out = 0;
    rx_in = 0;
    rx_out = 0;
    rx_at_tx_end = 0;
}

// Index 0 and 2 share one vector and one 8259 mask bit, and the other indexes share the other
// pair.
int com_vector(int index) { return (index == 0 || index == 2) ? 0x0C : 0x0B; }
std::uint8_t com_irq_mask_bit(int index) { return (index == 0 || index == 2) ? 0x10 : 0x08; }

std::uint16_t get_port_address(int index) {
    // Only the four entries of the BIOS COM table are read; any other index
    // has no port.
    if (index < 0 || index > 3) return 0;
    // The BIOS data area keeps one base-address word per COM port from offset 0, and a zero word
    // means no port.
    std::uint16_t base = pc::peekw(pc::bios_data_segment, static_cast<std::uint16_t>(2 * index));
    // Clearing the modem control register drops DTR, RTS and OUT2, so the port raises no interrupt
    // until enable_com_intr.
    if (base != 0) pc::outportb(base + uart_mcr, 0);
    return base;
}

void set_port(std::int32_t baud, char parity, int data_bits, int stop_bits) {
    // A rate outside the table keeps the divisor the UART has: the line
    // changes only in what the caller asked for that is defined.
    std::uint16_t divisor = 0;
    for (const auto& d : divisors) {
        if (d.rate == baud) divisor = d.divisor;
    }
    std::uint8_t lcr = in(uart_lcr);
    // With DLAB set, offsets 0 and 1 are the divisor latch, and outport writes the 16-bit divisor
    // low byte first.
    out(uart_lcr, lcr | lcr_dlab);
    if (divisor != 0) pc::outport(com_base + uart_data, divisor);

    // Masking with 0x3F clears DLAB, so the final write gives offsets 0 and 1 back to data and
    // IER. Bits 3 to 5 hold parity, bit 2 the stop bits and bits 0 and 1 the data bits minus 5.
    // 'E', 8, 1 from 0 gives 0x1B. An unknown letter or count leaves its field unchanged.
    std::uint8_t value = lcr & 0x3F;
    switch (parity) {
    case 'N': value &= ~0x08; break;
    case 'E': value = (value | 0x18) & ~0x20; break;
    case 'O': value = (value | 0x08) & ~0x30; break;
    case 'M': value = (value | 0x28) & ~0x10; break;
    case 'S': value |= 0x38; break;
    default: break;
    }
    if (data_bits >= 5 && data_bits <= 8) value = (value & ~0x03) | (data_bits - 5);
    if (stop_bits == 1) value &= ~0x04;
    if (stop_bits == 2) value |= 0x04;
    out(uart_lcr, value);
}

void enable_com_intr(int index) {
    // These reads clear any pending line, receive, interrupt and modem condition before interrupts
    // are enabled.
    in(uart_lsr);
    in(uart_data);
    in(uart_iir);
    in(uart_msr);
    int vector = com_vector(index);
    // Saved for disable_com_intr, which must follow for the same index.
    old_handler = pc::getvect(vector);
    // Interrupts stay off while the vector is rewritten.
    pc::disable();
    pc::setvect(vector, com_handler);
    pc::enable();
    pc::outportb(pic_mask, pc::inportb(pic_mask) & ~com_irq_mask_bit(index));
    // OUT2 gates the UART's interrupt line to the PIC. Only receive is enabled here, and put_com
    // turns transmit on.
    out(uart_mcr, in(uart_mcr) | mcr_out2);
    out(uart_ier, ier_rx);
}

void disable_com_intr(int index) {
    // This runs in the reverse order of enable_com_intr: the UART and the PIC line go quiet before
    // the old vector returns.
    out(uart_ier, 0);
    out(uart_mcr, in(uart_mcr) & ~mcr_out2);
    pc::outportb(pic_mask, pc::inportb(pic_mask) | com_irq_mask_bit(index));
    pc::disable();
    pc::setvect(com_vector(index), old_handler);
    pc::enable();
}

void com_handler() {
    pc::outportb(pic_command, end_of_interrupt);
    // IIR bits 1 and 2 name the pending source: 4 is received data, 2 an empty transmitter, 6 line
    // status and 0 modem status. Reading the matching register clears each one.
    switch (in(uart_iir) & 0x06) {
    case 4: {
        std::uint16_t in_pos = rx_in.load(std::memory_order_relaxed);
        rx_buffer[in_pos] = in(uart_data);
        rx_in.store(advance(in_pos), std::memory_order_release);
        // A receive interrupt can hide a pending transmitter-empty one, so the transmitter is
        // served here too.
        if (in(uart_lsr) & lsr_thr_empty) transmit_step();
        break;
    }
    case 2: transmit_step(); break;
    case 6: in(uart_lsr); break;
    default: in(uart_msr); break;
    }
}

void put_com(int byte) {
    std::uint16_t in_pos = tx_in.load(std::memory_order_relaxed);
    tx_buffer[in_pos] = static_cast<std::uint8_t>(byte);
    // The release store publishes the byte before the new position reaches the handler.
    tx_in.store(advance(in_pos), std::memory_order_release);
    std::uint8_t ier = in(uart_ier);
    // An enabled transmitter interrupt fires while the holding register is empty, and that starts
    // transmit_step.
    if (!(ier & ier_tx)) out(uart_ier, ier | ier_tx);
}

int get_com() {
    std::uint16_t out_pos = rx_out.load(std::memory_order_relaxed);
    // Equal positions mean empty and give -1, otherwise a byte from 0 to 255.
    if (out_pos == rx_in.load(std::memory_order_acquire)) return -1;
    int byte = rx_buffer[out_pos];
    rx_out.store(advance(out_pos), std::memory_order_release);
    return byte;
}

int get_com_timed(int ticks) {
    // A byte already waiting is returned without reading the clock. With ticks 0, only this check
    // is made.
    int byte = get_com();
    if (byte >= 0) return byte;
    TickWait wait = start_wait(ticks);
    for (;;) {
        if (wait_over(wait)) return -1;
        byte = get_com();
        if (byte >= 0) return byte;
        pc::idle();
    }
}

bool wait_tx_sent(int ticks) {
    TickWait wait = start_wait(ticks);
    // Equal positions mean the last byte went to the UART, though it may still be shifting out.
    while (tx_out.load(std::memory_order_acquire) != tx_in.load(std::memory_order_relaxed)) {
        if (wait_over(wait)) return false;
        pc::idle();
    }
    return true;
}

void drop_rx_before_tx_end() {
    std::uint16_t end = rx_at_tx_end.load(std::memory_order_relaxed);
    // This counts the received bytes before the marker. With the marker at 5 and rx_out at 4090,
    // (5 + 4096 - 4090) % 4096 gives 11.
    std::size_t stale = (end + ring_size - rx_out.load(std::memory_order_relaxed)) % ring_size;
    // The loop stops early when the ring empties.
    while (stale-- > 0 && get_com() >= 0) {
    }
}

void put_string(const std::uint8_t* data, int count) {
    // The trailing byte is the XOR of all data, so 0x01 and 0x02 send 0x03 after them.
    std::uint8_t check = 0;
    for (int i = 0; i < count; ++i) {
        put_com(data[i]);
        check ^= data[i];
    }
    put_com(check);
}

// The result is the bit's value, not 1, while CTS is on, and 0x20 is DSR the same way.
int check_cts() { return in(uart_msr) & 0x10; }
int check_dsr() { return in(uart_msr) & 0x20; }
// The read-modify-write keeps OUT2 and the other bits, where 0x02 is RTS and 0x01 is DTR.
void set_rts(int flag) { out(uart_mcr, flag ? (in(uart_mcr) | 0x02) : (in(uart_mcr) & ~0x02)); }
void set_dtr(int flag) { out(uart_mcr, flag ? (in(uart_mcr) | 0x01) : (in(uart_mcr) & ~0x01)); }
