/*
 * Builds the byte frames sent to the two terminals: the 4820's ESC "XLT" frames, which carry data
 * as hexadecimal text, and the 5820's binary DLE STX ... DLE ETX frames, in which every DLE in the
 * content is doubled. The small helpers append text, two hex digits, or a byte with its DLE
 * doubled, and with_check_byte adds the XOR of a whole frame.
 */
#include "frames.h"

#include <cstdio>
#include <string>

namespace {
void append_text(Frame& frame, const std::string& text) { frame.insert(frame.end(), text.begin(), text.end()); }

void append_hex(Frame& frame, std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    append_text(frame, text);
}

void append_doubled(Frame& frame, std::uint8_t byte) {
    frame.push_back(byte);
    if (byte == dle) frame.push_back(dle);
}
} // namespace

Frame prepare_command() { return {esc, 'X', 'L', 'T', 0x0B, 0x0D}; }
Frame version_query() { return {esc, 'Z', '1', 0x0D}; }

Frame xlt_command(std::uint8_t command) { return {esc, 'X', 'L', 'T', command, 0x0D}; }

Frame xlt_data_block(const DataBlock& block) {
    Frame frame{esc};
    char address[8];
    // Only the low 24 bits of the address are kept, printed as six upper-case hex digits.
    std::snprintf(address, sizeof address, "%06lX", static_cast<unsigned long>(block.address & 0xFFFFFF));
    append_text(frame, address);
    // The check is the XOR of the raw bytes, not of their text: bytes 0x12 and 0x34 give 0x26,
    // sent as "26".
    std::uint8_t check = 0;
    for (std::uint8_t byte : block.bytes) {
        append_hex(frame, byte);
        check ^= byte;
    }
    append_hex(frame, check);
    frame.push_back(0x0D);
    return frame;
}

Frame xlt_date_time(const std::tm& now) {
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so the year goes out as two digits and the month
    // as 1 to 12.
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", (now.tm_year + 1900) % 100, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    Frame frame{esc, 'X', 'L', 'T', 0x0C};
    append_text(frame, text);
    frame.push_back(0x0D);
    return frame;
}

Frame mzn_command(std::uint8_t command) { return {dle, stx, 'M', 'Z', 'N', command, dle, etx}; }
Frame mzn_block_erase(std::uint8_t block) { return {dle, stx, 'M', 'Z', 'N', mzn_erase_block, block, dle, etx}; }

Frame mzn_record(const std::vector<std::uint8_t>& address_and_data) {
    Frame frame{dle, stx};
    for (std::uint8_t byte : address_and_data) append_doubled(frame, byte);
    frame.push_back(dle);
    frame.push_back(etx);
    return frame;
}

Frame mzn_date_time(const std::tm& now) {
    Frame frame{dle, stx, 'M', 'Z', 'N', mzn_date_time_command};
    const int values[] = {(now.tm_year + 1900) % 100, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec};
    // The values go out as binary bytes: a day or hour of 16 equals dle and is sent twice.
    for (int value : values) append_doubled(frame, static_cast<std::uint8_t>(value));
    frame.push_back(dle);
    frame.push_back(etx);
    return frame;
}

Frame clear_frame_a() { return mzn_record({0x20, 0x00, 0x00, 0x00}); }
Frame clear_frame_b() { return mzn_record({0x20, 0xFF, 0xFF, 0xFF}); }
Frame start_os_frame() { return mzn_record({0x20, 0xFF, 0xFF, 0x00}); }

Frame with_check_byte(const Frame& frame) {
    // The check covers every byte of the frame, DLE STX and DLE ETX included; an empty frame gets
    // 0.
    Frame out = frame;
    std::uint8_t check = 0;
    for (std::uint8_t byte : frame) check ^= byte;
    out.push_back(check);
    return out;
}
