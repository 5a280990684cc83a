#pragma once
// Interrupt-driven driver for one 8250 UART: a transmit and a receive ring of
// 4096 bytes shared with com_handler, each position with a single writer.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pc/vectors.h"

inline constexpr std::size_t ring_size = 4096;

// UART register offsets from com_base.
inline constexpr std::uint16_t uart_data = 0;  // RBR / THR, divisor low with DLAB
inline constexpr std::uint16_t uart_ier = 1;   // divisor high with DLAB
inline constexpr std::uint16_t uart_iir = 2;
inline constexpr std::uint16_t uart_lcr = 3;
inline constexpr std::uint16_t uart_mcr = 4;
inline constexpr std::uint16_t uart_lsr = 5;
inline constexpr std::uint16_t uart_msr = 6;

extern std::uint16_t com_base;
extern pc::InterruptHandler old_handler;
extern std::uint8_t tx_buffer[ring_size];
extern std::atomic<std::uint16_t> tx_in;  // written only by put_com
extern std::atomic<std::uint16_t> tx_out; // written only by com_handler
extern std::uint8_t rx_buffer[ring_size];
extern std::atomic<std::uint16_t> rx_in;  // written only by com_handler
extern std::atomic<std::uint16_t> rx_out; // written only by get_com
// rx_in at the moment com_handler handed the last queued byte to the UART
// (written only by com_handler): bytes before it came in while a frame was
// still going out, so they cannot answer it.
extern std::atomic<std::uint16_t> rx_at_tx_end;

// Both rings empty; done once by main before anything else.
void reset_rings();

std::uint16_t get_port_address(int index);
void set_port(std::int32_t baud, char parity, int data_bits, int stop_bits);
void enable_com_intr(int index);
void disable_com_intr(int index);
void put_com(int byte);
int get_com();
int get_com_timed(int ticks);
void put_string(const std::uint8_t* data, int count);
// Waits up to `ticks` until every queued byte has gone to the UART; false
// when the transmit ring did not drain in time.
bool wait_tx_sent(int ticks);
// Drops the received bytes that came in before the last queued byte went to
// the UART (call after wait_tx_sent).
void drop_rx_before_tx_end();
int check_cts();
int check_dsr();
void set_rts(int flag);
void set_dtr(int flag);
void com_handler();

// The port's interrupt vector and its 8259 mask bit.
int com_vector(int index);
std::uint8_t com_irq_mask_bit(int index);
