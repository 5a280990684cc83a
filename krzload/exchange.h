#pragma once
// The exchange with the terminal: probe, then the 4820 or the 5820 load.
#include <cstdint>
#include <cstdio>
#include <string>

#include "file_scan.h"

struct LoadJob {
    int port_index = 0;
    std::int32_t baud = 9600;
    std::string file_name;
    std::FILE* file = nullptr; // open, at its start; the exchange closes it
    FileIdentity identity;
};

// Runs the probe and one load sequence; returns the exit status. The port's
// interrupt is unhooked on every way out.
int run_exchange(LoadJob& job);

// Operations of the 5820 sequence, usable on their own once the port is hooked.
int clear_os();
std::uint32_t get_flash_type();
void start_os();
void send_4820_date_time();
void send_5820_date_time();

inline constexpr int ack_wait_ticks = 100;
inline constexpr int answer_silence_ticks = 20;
inline constexpr int answer_byte_ticks = 10;
inline constexpr int tries_per_frame = 3;
