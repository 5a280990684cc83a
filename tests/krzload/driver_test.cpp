// The UART driver against the virtual PC with a scripted line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/scripted_line.h"
#include "pc/vectors.h"
#include "uart_driver.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Polls pred every millisecond until it holds or ms milliseconds (3000 by default) pass, then
// checks once more, so a condition met during the last sleep still counts.
template <class Pred>
bool eventually(Pred pred, int ms = 3000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// Each test gets a fresh virtual PC with a scripted line on port index 0, empty rings, 9600 8N1
// and the receive interrupt hooked; every COM variable names a path that does not exist. TearDown
// unhooks the interrupt before resetting the PC.
class KrzDriver : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) setenv(name, "/nonexistent/krz-test", 1);
        pc::reset();
        line = std::make_shared<pc::ScriptedLine>();
        pc::install_line(0, line);
        reset_rings();
        // com_base must be set before set_port, which programs the UART at that base, as the
        // writes to 0x3F8 to 0x3FB checked further down show.
        com_base = get_port_address(0);
        set_port(9600, 'N', 8, 1);
        enable_com_intr(0);
    }
    void TearDown() override {
        disable_com_intr(0);
        pc::reset();
    }
    // Reads up to n bytes, each with a 40-tick wait, and stops at the first timeout, so a short
    // result means bytes went missing and callers check the size first.
    std::vector<int> read_n(std::size_t n) {
        std::vector<int> got;
        while (got.size() < n) {
            int c = get_com_timed(40);
            if (c < 0) break;
            got.push_back(c);
        }
        return got;
    }
    std::shared_ptr<pc::ScriptedLine> line;
};

TEST_F(KrzDriver, EmptyRingGivesMinusOneAndFFIsNotMistakenForIt) {
    // An empty ring gives -1, while a received 0xFF comes back as 255.
    EXPECT_EQ(get_com(), -1);
    line->deliver({0xFF});
    EXPECT_EQ(get_com_timed(40), 255);
    EXPECT_EQ(get_com(), -1);
}

TEST_F(KrzDriver, EveryByteValueArrivesAsItself) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    line->deliver(all);
    std::vector<int> got = read_n(256);
    ASSERT_EQ(got.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(got[i], i);
}

// 4000 bytes and then 200 more move both receive indexes 4200 places; they must end equal, at 4200
// modulo ring_size, with the second batch read in order.
TEST_F(KrzDriver, ReceiveRingWrapsInOrder) {
    Bytes first(4000);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 7);
    line->deliver(first);
    std::vector<int> got = read_n(first.size());
    ASSERT_EQ(got.size(), first.size());
    Bytes across(200);
    for (std::size_t i = 0; i < across.size(); ++i) across[i] = static_cast<std::uint8_t>(i + 13);
    line->deliver(across);
    got = read_n(across.size());
    ASSERT_EQ(got.size(), across.size());
    for (std::size_t i = 0; i < across.size(); ++i) EXPECT_EQ(got[i], across[i]) << i;
    EXPECT_EQ(rx_in.load(), 4200 % ring_size);
    EXPECT_EQ(rx_out.load(), 4200 % ring_size);
}

TEST_F(KrzDriver, TransmitRingWrapsInOrder) {
    Bytes sent;
    for (int i = 0; i < 4000; ++i) {
        put_com(i);
        sent.push_back(static_cast<std::uint8_t>(i));
    }
    // The first 4000 bytes must all be captured before the next 200 are queued; afterwards the
    // transmit indexes sit at 4200 modulo ring_size like the receive ones.
    ASSERT_TRUE(eventually([&] { return line->captured().size() == 4000; }));
    for (int i = 0; i < 200; ++i) {
        put_com(i * 3 + 1);
        sent.push_back(static_cast<std::uint8_t>(i * 3 + 1));
    }
    ASSERT_TRUE(eventually([&] { return line->captured().size() == 4200; }));
    EXPECT_EQ(line->captured(), sent);
    EXPECT_EQ(tx_in.load(), 4200 % ring_size);
    EXPECT_EQ(tx_out.load(), 4200 % ring_size);
}

TEST_F(KrzDriver, TimedReadOfZeroTicksDoesNotWait) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get_com_timed(0), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(KrzDriver, PutStringAppendsTheXorOfTheFrame) {
    struct Case {
        Bytes data;
        Bytes wire;
    };
    // put_string sends the data and then the XOR of all data bytes: no data gives a lone 0x00, and
    // 0x10 ^ 0x02 ^ 0x41 = 0x53.
    const Case cases[] = {
        {{}, {0x00}},
        {{0x10, 0x02, 0x41}, {0x10, 0x02, 0x41, 0x53}},
        {{0x1B, 'X', 'L', 'T', 0x08, 0x0D}, {0x1B, 'X', 'L', 'T', 0x08, 0x0D, 0x1B ^ 'X' ^ 'L' ^ 'T' ^ 0x08 ^ 0x0D}},
    };
    for (const Case& c : cases) {
        line->clear_captured();
        put_string(c.data.data(), static_cast<int>(c.data.size()));
        ASSERT_TRUE(eventually([&] { return line->captured().size() == c.wire.size(); }));
        EXPECT_EQ(line->captured(), c.wire);
    }
}

TEST_F(KrzDriver, TransmitInterruptRunsOnlyWhileBytesAreQueued) {
    // IER 0x01 at rest means only the receive interrupt is on; writes to 0x3F9, the IER of the
    // port at 0x3F8, are logged from here so the transmit interrupt going on and off can be seen.
    EXPECT_EQ(pc::uart_snapshot(0).ier, 0x01);
    pc::clear_port_writes();
    pc::set_port_logging(true);
    put_com(0x41);
    ASSERT_TRUE(eventually([&] { return line->captured().size() == 1 && pc::uart_snapshot(0).ier == 0x01; }));
    std::vector<pc::PortWrite> ier_writes;
    for (const auto& w : pc::port_writes()) {
        if (w.port == 0x3F9) ier_writes.push_back(w);
    }
    // on with the byte, off by the handler once the ring is empty
    EXPECT_EQ(ier_writes, (std::vector<pc::PortWrite>{{0x3F9, 0x03}, {0x3F9, 0x01}}));

    // queued while the interrupt is unhooked: goes out ahead of the next byte
    disable_com_intr(0);
    put_com(0x42);
    // With the handler unhooked, 0x42 stays queued: after 30 ms only the first byte has gone out.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(line->captured().size(), 1u);
    enable_com_intr(0);
    put_com(0x43);
    ASSERT_TRUE(eventually([&] { return line->captured().size() == 3; }));
    EXPECT_EQ(line->captured(), (Bytes{0x41, 0x42, 0x43}));
}

TEST_F(KrzDriver, EchoUnderLoadLosesNothing) {
    // Receive and transmit interrupts interleave while the program keeps
    // queueing and taking bytes: the lock-free rings must hold.
    line->set_responder([](std::uint8_t byte, std::uint16_t) { return Bytes{static_cast<std::uint8_t>(byte ^ 0x5A)}; });
    std::vector<int> got;
    // Every 50 bytes queued, the loop reads until all echoes so far have arrived, so receive and
    // transmit interrupts overlap; a 40-tick timeout counts as a lost byte.
    for (int i = 0; i < 3000; ++i) {
        put_com(i & 0xFF);
        if (i % 50 == 49) {
            while (got.size() < static_cast<std::size_t>(i + 1)) {
                int c = get_com_timed(40);
                ASSERT_GE(c, 0) << "lost at " << got.size();
                got.push_back(c);
            }
        }
    }
    // Byte i went out as i & 0xFF, so for i = 300 the echo is 0x2C ^ 0x5A = 0x76.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(got[i], (i & 0xFF) ^ 0x5A) << i;
}

// What came in before a frame's last byte went to the UART is dropped; what
// the far end sends after it, however fast, is kept.
TEST_F(KrzDriver, BytesReceivedBeforeTheFrameEndedAreDropped) {
    struct Case {
        const char* name;
        Bytes before;      // waiting before the frame is queued
        Bytes during;      // sent back while the first byte goes out
        Bytes answer;      // sent back at once on the last byte
    };
    const Case cases[] = {
        {"surplus ack", {0x06, 0x06}, {}, {0x15}},
        {"noise while sending", {}, {0x06, 0xFF}, {0x06}},
        {"both", {0x06}, {0x00, 0x15, 0x3F}, {0x15, 0x06}},
        {"nothing stale", {}, {}, {0x06}},
    };
    const Bytes frame = {0x1B, 'X', 'L', 'T', 0x08, 0x0D};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The responder is cleared and the ring drained first, so nothing from the previous case
        // is left.
        line->set_responder(nullptr);
        while (get_com() >= 0) {}
        line->deliver(c.before);
        // The test waits until the line has handed over every byte of before, so they sit in the
        // ring before the frame is queued.
        ASSERT_TRUE(eventually([&] { return line->pending_input() == 0; }));
        std::atomic<std::size_t> n{0}; // the line calls a copy of the responder
        line->set_responder([&](std::uint8_t, std::uint16_t) {
            ++n;
            if (n == 1) return c.during;
            if (n == frame.size() + 1) return c.answer; // the check byte ends the frame
            return Bytes{};
        });
        put_string(frame.data(), static_cast<int>(frame.size()));
        // Once the frame and its check byte have left, drop_rx_before_tx_end must discard before
        // and during but keep answer, though answer was sent on that last byte itself.
        ASSERT_TRUE(wait_tx_sent(40));
        drop_rx_before_tx_end();
        EXPECT_EQ(read_n(c.answer.size()), std::vector<int>(c.answer.begin(), c.answer.end()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(get_com(), -1);
        line->set_responder(nullptr);
    }
}

TEST_F(KrzDriver, WaitIsNotCutShortOrStretchedByMidnight) {
    pc::set_tick_speed(50.0); // one tick about 1.1 ms
    // Starting 5 ticks before ticks_per_day makes the 40-tick wait cross the day's wrap; starting
    // at 1000 it does not. Both must last at least 39 ticks and less than 60 ticks plus 30 ms.
    for (std::uint32_t start : {1000u, pc::ticks_per_day - 5}) {
        pc::set_tick_count(start);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(get_com_timed(40), -1);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        double tick_ms = 1000.0 / (pc::tick_rate_hz * 50.0);
        EXPECT_GE(ms, 39 * tick_ms) << "start " << start;
        EXPECT_LT(ms, 60 * tick_ms + 30) << "start " << start;
    }
}

TEST(KrzDriverPorts, VectorsAndMaskBitsFollowThePortIndex) {
    struct Case {
        int index;
        int vector;
        std::uint8_t mask_bit;
        std::uint16_t base;
    };
    // Indexes 0 and 2 share vector 0x0C and mask bit 0x10, indexes 1 and 3 share 0x0B and 0x08;
    // each has its own base.
    const Case cases[] = {{0, 0x0C, 0x10, 0x3F8}, {1, 0x0B, 0x08, 0x2F8}, {2, 0x0C, 0x10, 0x3E8}, {3, 0x0B, 0x08, 0x2E8}};
    for (const Case& c : cases) {
        pc::reset();
        auto line = std::make_shared<pc::ScriptedLine>();
        pc::install_line(c.index, line);
        com_base = get_port_address(c.index);
        EXPECT_EQ(com_base, c.base);
        EXPECT_EQ(pc::uart_snapshot(c.index).mcr, 0);
        set_port(9600, 'N', 8, 1);
        pc::InterruptHandler before = pc::getvect(c.vector);
        pc::outportb(0x21, pc::inportb(0x21) & ~c.mask_bit); // whatever it was, disable sets it
        // Enabling installs com_handler, clears the mask bit and sets MCR bit 0x08 and IER 0x01;
        // disabling restores the old vector, sets the mask bit and clears both registers.
        enable_com_intr(c.index);
        EXPECT_EQ(pc::getvect(c.vector), com_handler) << c.index;
        EXPECT_EQ(pc::pic_mask() & c.mask_bit, 0) << c.index;
        EXPECT_EQ(pc::uart_snapshot(c.index).mcr & 0x08, 0x08);
        EXPECT_EQ(pc::uart_snapshot(c.index).ier, 0x01);
        line->deliver({0x33});
        EXPECT_EQ(get_com_timed(40), 0x33) << c.index;
        disable_com_intr(c.index);
        EXPECT_EQ(pc::getvect(c.vector), before) << c.index;
        EXPECT_EQ(pc::pic_mask() & c.mask_bit, c.mask_bit) << c.index;
        EXPECT_EQ(pc::uart_snapshot(c.index).mcr & 0x08, 0);
        EXPECT_EQ(pc::uart_snapshot(c.index).ier, 0);
    }
    pc::reset();
}

TEST(KrzDriverPorts, PortAddressComesFromTheBiosTable) {
    // Only index 2 has a line, so indexes 0 and 3 and the out-of-range 4 and -1 give 0 with no
    // port write; index 2 gives 0x3E8 and writes 0 to 0x3EC, four above its base.
    for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) setenv(name, "/nonexistent/krz-test", 1);
    pc::reset();
    pc::install_line(2, std::make_shared<pc::ScriptedLine>());
    pc::set_port_logging(true);
    EXPECT_EQ(get_port_address(0), 0);
    EXPECT_EQ(get_port_address(3), 0);
    EXPECT_EQ(get_port_address(4), 0);
    EXPECT_EQ(get_port_address(-1), 0);
    EXPECT_TRUE(pc::port_writes().empty()); // no port, no hardware touched
    EXPECT_EQ(get_port_address(2), 0x3E8);
    EXPECT_EQ(pc::port_writes(), (std::vector<pc::PortWrite>{{0x3EC, 0x00}}));
    pc::reset();
}

TEST(KrzDriverPorts, SetPortProgramsDivisorAndLineControl) {
    struct Case {
        std::int32_t rate;
        char parity;
        int data_bits, stop_bits;
        std::uint8_t lcr_before;
        std::uint16_t divisor; // 0: divisor latch left as it was
        std::uint8_t lcr_after;
    };
    // Divisors are 115200 / rate: 19200 gives 6, 300 gives 384, whose high byte 1 goes to 0x3F9;
    // for 12345 no divisor is written. In LCR, bits 0-1 are data bits minus 5, 0x04 two stop bits,
    // 0x08 parity, 0x10 even, 0x20 stick, so E, 7, 2 from 0x03 gives 0x1E. 'N' clears only 0x08
    // (0x1F becomes 0x13), 'X' with 9 and 3 leaves 0x5F's low five bits as they were, and 0x40 and
    // 0x80 end cleared.
    const Case cases[] = {
        {19200, 'N', 8, 1, 0x00, 6, 0x03},   {9600, 'N', 8, 1, 0xFF, 12, 0x33},  {2400, 'E', 7, 2, 0x03, 48, 0x1E},
        {4800, 'O', 8, 1, 0x3B, 24, 0x0B},   {115200, 'M', 5, 1, 0x00, 1, 0x28}, {300, 'S', 6, 2, 0x00, 384, 0x3D},
        {1200, 'X', 9, 3, 0x5F, 96, 0x1F},   {19200, 'N', 8, 1, 0x1F, 6, 0x13},  {12345, 'N', 8, 1, 0x03, 0, 0x03},
    };
    for (const Case& c : cases) {
        pc::reset();
        auto line = std::make_shared<pc::ScriptedLine>();
        pc::install_line(0, line);
        com_base = get_port_address(0);
        // The divisor latch is preset to 0x0777 and LCR to lcr_before, and only the writes of
        // set_port are logged.
        pc::outportb(0x3FB, 0x80);
        pc::outport(0x3F8, 0x0777);
        pc::outportb(0x3FB, c.lcr_before);
        pc::clear_port_writes();
        pc::set_port_logging(true);
        set_port(c.rate, c.parity, c.data_bits, c.stop_bits);
        // The first write is the old LCR plus 0x80, which opens the divisor latch; the last sets
        // the final LCR, closing it again.
        std::vector<pc::PortWrite> expected = {{0x3FB, static_cast<std::uint8_t>(c.lcr_before | 0x80)}};
        if (c.divisor) {
            expected.push_back({0x3F8, static_cast<std::uint8_t>(c.divisor & 0xFF)});
            expected.push_back({0x3F9, static_cast<std::uint8_t>(c.divisor >> 8)});
        }
        expected.push_back({0x3FB, c.lcr_after});
        EXPECT_EQ(pc::port_writes(), expected) << c.rate << c.parity;
        EXPECT_EQ(pc::uart_snapshot(0).divisor, c.divisor ? c.divisor : 0x0777);
        ASSERT_FALSE(line->formats().empty());
        EXPECT_EQ(line->formats().back().divisor, c.divisor ? c.divisor : 0x0777);
        EXPECT_EQ(line->formats().back().lcr, c.lcr_after);
    }
    pc::reset();
}

} // namespace
