// The virtual PC: UART registers and interrupts, real ttys, BIOS data area, clock.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/scripted_line.h"
#include "pc/tty_line.h"
#include "pc/vectors.h"

namespace {

// Polls pred about once a millisecond until ms milliseconds have passed, then checks once more, so
// a condition met right at the deadline still counts.
template <class Pred>
bool eventually(Pred pred, int ms = 2000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        path = ptsname(master);
        // keeps the line up whatever the test opens and closes
        slave = open(path.c_str(), O_RDWR | O_NOCTTY);
        // With a non-blocking master, a read with nothing waiting returns at once instead of
        // hanging, so eventually can poll it.
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    // TCGETS2 through the master returns the settings the program made on the line, including
    // c_ospeed, which holds rates that have no B constant.
    termios2 slave_termios() const {
        termios2 t{};
        ioctl(master, TCGETS2, &t);
        return t;
    }
};

// Points every COM variable at a path that cannot open, so a test gets only the ports it sets
// itself.
void unset_com_environment() {
    for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) setenv(name, "/nonexistent/pc-test", 1);
}

// Segment 0x40 holds one base-address word per COM port. Only COM2 opens, so only the second word
// holds 0x2F8 and the words around it stay 0.
TEST(PcBios, ComTableHoldsThePortsWhoseDevicesOpen) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    unset_com_environment();
    setenv("COM2", pty.path.c_str(), 1);
    pc::reset();
    EXPECT_EQ(pc::peekw(0x40, 0), 0);
    EXPECT_EQ(pc::peekw(0x40, 2), 0x2F8);
    EXPECT_EQ(pc::peekw(0x40, 4), 0);
    EXPECT_EQ(pc::peekw(0x40, 6), 0);
    EXPECT_EQ(pc::peekw(0x40, 8), 0);
    EXPECT_EQ(pc::com_open_problem(0), "/nonexistent/pc-test: No such file or directory");
    unsetenv("COM3");
    EXPECT_EQ(pc::com_device_path(2), "/dev/ttyS2");
    EXPECT_EQ(pc::com_device_path(1), pty.path);
    pc::reset();
}

TEST(PcTtyLine, SecondOpenOfAHeldLineFailsClearly) {
    Pty pty;
    std::string error;
    bool busy = false;
    auto first = pc::open_tty_line(pty.path, error, busy);
    ASSERT_TRUE(first) << error;
    // The first handle still holds the line, so this open fails, and busy tells this case apart
    // from a missing device.
    auto second = pc::open_tty_line(pty.path, error, busy);
    EXPECT_FALSE(second);
    EXPECT_TRUE(busy);
    EXPECT_EQ(error, pty.path + ": in use by another program");
    first.reset();
    auto third = pc::open_tty_line(pty.path, error, busy);
    EXPECT_TRUE(third) << error;

    auto none = pc::open_tty_line("/nonexistent/tty", error, busy);
    EXPECT_FALSE(none);
    // A missing device fails without busy being set.
    EXPECT_FALSE(busy);
}

// A divisor gives 115200 / divisor baud, so 12 gives 9600, while 11 gives about 10472.7, which
// reaches termios as 10473 with BOTHER. The LCR bits choose the data bits, 2 stop bits, parity,
// odd parity and stick parity; 0x1E is 7 bits, 2 stop bits and even parity.
TEST(PcTtyLine, UartLineFormatReachesTermios) {
    struct Case {
        std::uint16_t divisor;
        std::uint8_t lcr;
        unsigned baud_code;
        unsigned speed;
        unsigned cflags; // of CSIZE | CSTOPB | PARENB | PARODD | CMSPAR
    };
    const Case cases[] = {
        {12, 0x03, B9600, 9600, CS8},
        {6, 0x03, B19200, 19200, CS8},
        {48, 0x1E, B2400, 2400, CS7 | CSTOPB | PARENB},
        {24, 0x0B, B4800, 4800, CS8 | PARENB | PARODD},
        {1, 0x2B, B115200, 115200, CS8 | PARENB | PARODD | CMSPAR}, // mark
        {11, 0x03, BOTHER, 10473, CS8},                             // no B constant: termios2
    };
    Pty pty;
    unset_com_environment();
    setenv("COM1", pty.path.c_str(), 1);
    pc::reset();
    ASSERT_EQ(pc::peekw(0x40, 0), 0x3F8);
    for (const Case& c : cases) {
        // LCR bit 7 routes 0x3F8 and 0x3F9 to the divisor latch, so the word write sets its low
        // and high bytes. Writing the format to LCR then clears that bit, and the termios is read
        // right after.
        pc::outportb(0x3FB, 0x80);
        pc::outport(0x3F8, c.divisor);
        pc::outportb(0x3FB, c.lcr);
        termios2 t = pty.slave_termios();
        EXPECT_EQ(t.c_cflag & CBAUD, c.baud_code) << c.divisor;
        EXPECT_EQ(t.c_ospeed, c.speed) << c.divisor;
        // a pty forces CS8 and drops PARENB whatever is asked (the kernel's choice)
        EXPECT_EQ(t.c_cflag & (CSTOPB | PARODD | CMSPAR), c.cflags & (CSTOPB | PARODD | CMSPAR)) << c.divisor;
        EXPECT_EQ(t.c_lflag & ICANON, 0u);
    }
    pc::reset();
}

TEST(PcTtyLine, BytesPassBothWays) {
    Pty pty;
    unset_com_environment();
    setenv("COM1", pty.path.c_str(), 1);
    pc::reset();
    ASSERT_EQ(pc::peekw(0x40, 0), 0x3F8);
    pc::outportb(0x3F8, 0x5A);
    std::uint8_t got = 0;
    ASSERT_TRUE(eventually([&] { return read(pty.master, &got, 1) == 1; }));
    EXPECT_EQ(got, 0x5A);
    std::uint8_t send = 0xA5;
    ASSERT_EQ(write(pty.master, &send, 1), 1);
    // LSR bit 0 rises once the byte from the master arrives, and reading the receive register
    // clears it.
    ASSERT_TRUE(eventually([] { return pc::inportb(0x3FD) & 0x01; }));
    EXPECT_EQ(pc::inportb(0x3F8), 0xA5);
    EXPECT_EQ(pc::inportb(0x3FD) & 0x01, 0);
    pc::reset();
}

// These are atomics because the handler runs on its own thread while the test reads them.
std::atomic<int> handled{0};
std::atomic<std::thread::id> handler_thread;
std::atomic<std::uint8_t> last_iir{0};

// Reads the interrupt identification register and removes the cause it names. For 0x04, received
// data, it reads the byte. For 0x02, transmitter empty, it clears IER bit 1, because that cause
// stays set while the register is empty. It then sends end of interrupt to the controller.
void counting_handler() {
    handler_thread = std::this_thread::get_id();
    std::uint8_t iir = pc::inportb(0x3FA);
    last_iir = iir;
    if (iir == 0x04) pc::inportb(0x3F8);
    if (iir == 0x02) pc::outportb(0x3F9, pc::inportb(0x3F9) & ~0x02);
    ++handled;
    pc::outportb(0x20, 0x20);
}

// A byte waits while each one of OUT2, the IRQ 4 mask bit, the IER enable and processor interrupts
// is in turn the only thing missing. The handler may run only once all of them allow it.
TEST(PcInterrupts, RaisedOnlyWhenOut2MaskAndEnableAllAllow) {
    unset_com_environment();
    pc::reset();
    auto line = std::make_shared<pc::ScriptedLine>();
    pc::install_line(0, line);
    handled = 0;
    pc::setvect(0x0C, counting_handler);
    // Sets 8N1 with LCR bit 7 clear, so writes to 0x3F9 reach IER.
    pc::outportb(0x3FB, 0x03);
    line->deliver({0x01});
    ASSERT_TRUE(eventually([] { return pc::inportb(0x3FD) & 0x01; }));

    pc::outportb(0x3F9, 0x01);                           // IER: received data
    pc::outportb(0x21, pc::inportb(0x21) & ~0x10);       // unmasked
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handled.load(), 0) << "OUT2 is off";

    pc::outportb(0x21, pc::inportb(0x21) | 0x10);        // masked
    pc::outportb(0x3FC, 0x08);                           // OUT2 on
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handled.load(), 0) << "IRQ 4 is masked";

    pc::outportb(0x3F9, 0x00);                           // IER: nothing
    pc::outportb(0x21, pc::inportb(0x21) & ~0x10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handled.load(), 0) << "no cause enabled";

    // With processor interrupts off, every UART and controller condition is met, but nothing may
    // run before enable().
    pc::disable();
    pc::outportb(0x3F9, 0x01);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handled.load(), 0) << "processor interrupts off";
    pc::enable();
    ASSERT_TRUE(eventually([] { return handled.load() == 1; }));
    EXPECT_EQ(last_iir.load(), 0x04);
    EXPECT_NE(handler_thread.load(), std::this_thread::get_id());

    // the transmitter interrupt comes as soon as it is enabled with THR empty
    pc::outportb(0x3F9, 0x03);
    ASSERT_TRUE(eventually([] { return handled.load() == 2; }));
    EXPECT_EQ(last_iir.load(), 0x02);
    // The handler cleared that enable bit, so no further transmitter interrupts follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handled.load(), 2);
    pc::reset();
}

TEST(PcInterrupts, NoEndOfInterruptBlocksTheNext) {
    unset_com_environment();
    pc::reset();
    auto line = std::make_shared<pc::ScriptedLine>();
    pc::install_line(0, line);
    static std::atomic<int> calls{0};
    calls = 0;
    pc::setvect(0x0C, [] {
        pc::inportb(0x3FA);
        pc::inportb(0x3F8);
        ++calls; // and no EOI
    });
    pc::outportb(0x3FC, 0x08);
    pc::outportb(0x21, pc::inportb(0x21) & ~0x10);
    pc::outportb(0x3F9, 0x01);
    // The first byte raises the interrupt. Without an end of interrupt, the second byte's
    // interrupt must wait until the test sends one.
    line->deliver({1, 2});
    ASSERT_TRUE(eventually([] { return calls.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(calls.load(), 1);
    pc::outportb(0x20, 0x20);
    EXPECT_TRUE(eventually([] { return calls.load() == 2; }));
    pc::reset();
}

// No handler is hooked for COM2's IRQ 3, so its interrupt must end with mask bit 3 set by the
// BIOS.
TEST(PcInterrupts, UnhookedIrqIsMaskedByTheBios) {
    unset_com_environment();
    pc::reset();
    auto line = std::make_shared<pc::ScriptedLine>();
    pc::install_line(1, line);
    pc::outportb(0x2FC, 0x08);
    pc::outportb(0x21, pc::inportb(0x21) & ~0x08);
    pc::outportb(0x2F9, 0x01);
    line->deliver({7});
    EXPECT_TRUE(eventually([] { return (pc::pic_mask() & 0x08) != 0; }));
    pc::reset();
}

TEST(PcClock, TicksAt18Point2HzAndWrapAtMidnight) {
    pc::reset();
    // This starts two ticks before midnight. At 18.2 Hz the 330 ms sleep gives about six ticks, so
    // the count wraps past 0 and lands between 3 and 6.
    pc::set_tick_count(pc::ticks_per_day - 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(330)); // about 6 ticks
    std::uint32_t after = pc::bios_ticks();
    EXPECT_GE(after, 3u);
    EXPECT_LE(after, 6u);
    // The BIOS data area count at 0x6C, read just after, equals that value or is one tick ahead.
    EXPECT_EQ(pc::peekl(0x40, 0x6C) - after <= 1, true);
    pc::set_tick_count(1000);
    auto t0 = std::chrono::steady_clock::now();
    while (pc::bios_ticks() < 1010) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Ten ticks at 18.2 Hz take about 549 ms, with 60 ms allowed either way.
    EXPECT_NEAR(ms, 10 * 1000 / pc::tick_rate_hz, 60);
    pc::reset();
}

} // namespace
