#pragma once
// The bytes of every frame sent to the terminals. Frames that go out with a
// check byte are returned without it (put_string adds it).
#include <cstdint>
#include <ctime>
#include <vector>

#include "record_list.h"

using Frame = std::vector<std::uint8_t>;

inline constexpr std::uint8_t ack = 0x06;
inline constexpr std::uint8_t esc = 0x1B;
inline constexpr std::uint8_t dle = 0x10;
inline constexpr std::uint8_t stx = 0x02;
inline constexpr std::uint8_t etx = 0x03;

// Both terminals, no check byte.
Frame prepare_command();
Frame version_query();

// 4820: ESC "XLT" command CR (with check byte); data block and date/time
// without one.
inline constexpr std::uint8_t xlt_start_download = 0x08;
inline constexpr std::uint8_t xlt_end_download = 0x09;
inline constexpr std::uint8_t xlt_reset = 0x0A;
Frame xlt_command(std::uint8_t command);
Frame xlt_data_block(const DataBlock& block);
Frame xlt_date_time(const std::tm& now);

// 5820: DLE STX ... DLE ETX, all with check byte.
inline constexpr std::uint8_t mzn_erase_block = 0x01;
inline constexpr std::uint8_t mzn_reset = 0x03;
inline constexpr std::uint8_t mzn_date_time_command = 0x04;
inline constexpr std::uint8_t mzn_flash_type = 0x05;
Frame mzn_command(std::uint8_t command);
Frame mzn_block_erase(std::uint8_t block);
// A record frame: 3 address bytes and the data, every DLE doubled.
Frame mzn_record(const std::vector<std::uint8_t>& address_and_data);
Frame mzn_date_time(const std::tm& now);
Frame clear_frame_a();
Frame clear_frame_b();
Frame start_os_frame();

// What put_string sends for a frame: the frame and its XOR check byte.
Frame with_check_byte(const Frame& frame);
