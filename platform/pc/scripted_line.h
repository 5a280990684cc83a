#pragma once
// Test double for a serial line: bytes to deliver, bytes captured, the line
// formats set, and an optional responder that answers captured bytes.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "pc/line.h"

namespace pc {

struct LineFormat {
    std::uint16_t divisor;
    std::uint8_t lcr;
};

class ScriptedLine : public Line {
public:
    // Called with every byte the UART sends and the divisor in force; the
    // bytes it returns are delivered to the UART afterwards.
    using Responder = std::function<std::vector<std::uint8_t>(std::uint8_t byte, std::uint16_t divisor)>;

    void deliver(const std::vector<std::uint8_t>& bytes);
    void set_responder(Responder responder);

    std::vector<std::uint8_t> captured() const;
    void clear_captured();
    std::vector<LineFormat> formats() const;
    std::size_t pending_input() const;

    bool write_byte(std::uint8_t byte) override;
    bool read_byte(std::uint8_t& byte) override;
    void set_format(std::uint16_t divisor, std::uint8_t lcr) override;

private:
    mutable std::mutex mutex_;
    std::deque<std::uint8_t> input_;
    std::vector<std::uint8_t> captured_;
    std::vector<LineFormat> formats_;
    std::uint16_t divisor_ = 0;
    Responder responder_;
};

} // namespace pc
