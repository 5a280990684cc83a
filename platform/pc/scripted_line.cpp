/*
 * An in-memory serial line for tests. deliver queues input and kicks the hardware thread, which
 * takes the bytes one at a time through read_byte. Every byte the UART sends is captured, and the
 * optional responder's answer joins the same input queue. One mutex guards all the state, because
 * the test thread and the hardware thread both use it.
 */
#include "pc/scripted_line.h"

#include "pc/machine.h"

namespace pc {

void ScriptedLine::deliver(const std::vector<std::uint8_t>& bytes) {
    {
        std::lock_guard lock(mutex_);
        input_.insert(input_.end(), bytes.begin(), bytes.end());
    }
    kick();
}

void ScriptedLine::set_responder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<std::uint8_t> ScriptedLine::captured() const {
    std::lock_guard lock(mutex_);
    return captured_;
}

void ScriptedLine::clear_captured() {
    std::lock_guard lock(mutex_);
    captured_.clear();
}

std::vector<LineFormat> ScriptedLine::formats() const {
    std::lock_guard lock(mutex_);
    return formats_;
}

std::size_t ScriptedLine::pending_input() const {
    std::lock_guard lock(mutex_);
    return input_.size();
}

// The responder is copied out and called without the mutex held, so it may call this line's own
// methods. Its answer is queued without a kick: service_lines reads it in the same pass when the
// receive buffer is free, or otherwise on a later pass. The line never refuses a byte.
bool ScriptedLine::write_byte(std::uint8_t byte) {
    Responder responder;
    std::uint16_t divisor;
    {
        std::lock_guard lock(mutex_);
        captured_.push_back(byte);
        responder = responder_;
        divisor = divisor_;
    }
    if (responder) {
        std::vector<std::uint8_t> answer = responder(byte, divisor);
        std::lock_guard lock(mutex_);
        input_.insert(input_.end(), answer.begin(), answer.end());
    }
    return true;
}

bool ScriptedLine::read_byte(std::uint8_t& byte) {
    std::lock_guard lock(mutex_);
    if (input_.empty()) return false;
    byte = input_.front();
    input_.pop_front();
    return true;
}

void ScriptedLine::set_format(std::uint16_t divisor, std::uint8_t lcr) {
    std::lock_guard lock(mutex_);
    divisor_ = divisor;
    formats_.push_back({divisor, lcr});
}

} // namespace pc
