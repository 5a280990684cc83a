// The virtual PC: four 8250 UARTs, the master 8259, the vector table, the
// BIOS data area, and the hardware thread that moves bytes between the UARTs
// and their lines and raises the interrupts.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <ostream>
#include <thread>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/tty_line.h"
#include "pc/vectors.h"

namespace pc {
namespace {

constexpr std::uint8_t lsr_data_ready = 0x01;
constexpr std::uint8_t lsr_thr_empty = 0x20;
constexpr std::uint8_t lsr_tx_empty = 0x40;
// Bit 7 of LCR switches offsets 0 and 1 over to the divisor latch. apply_format strips it, so the
// line never sees it.
constexpr std::uint8_t lcr_dlab = 0x80;
constexpr std::uint8_t mcr_out2 = 0x08;
// Bit 0 set in IIR means no interrupt is pending. iir() ranks received data above transmitter
// empty.
constexpr std::uint8_t iir_none = 0x01;
constexpr std::uint8_t iir_thre = 0x02;
constexpr std::uint8_t iir_rda = 0x04;
// 0xB8 is binary 1011 1000, so IRQ3 and IRQ4 (both COM interrupts) start masked. The program must
// clear their bits at port 0x21 before dispatch will raise them.
constexpr std::uint8_t pic_boot_mask = 0xB8; // timer, keyboard, cascade, diskette open
constexpr std::uint16_t pic_command = 0x20;
constexpr std::uint16_t pic_data = 0x21;

// COM1 and COM3 share IRQ4, and COM2 and COM4 share IRQ3. Requests from two UARTs on one IRQ merge
// into a single bit in dispatch.
int irq_of_uart(int index) { return (index == 0 || index == 2) ? 4 : 3; }

// The register file of one 8250. LCR 0x03 is 8 data bits, 1 stop bit, no parity. Divisor 12 gives
// rate_from_divisor(12) = (115200 + 6) / 12 = 9600 baud.
struct Uart {
    std::shared_ptr<Line> line;
    std::uint8_t rbr = 0, thr = 0, ier = 0, lcr = 0x03, mcr = 0, scr = 0;
    std::uint8_t lsr = lsr_thr_empty | lsr_tx_empty;
    std::uint16_t divisor = 12;
    // A byte written to THR that the line has not yet taken; service_lines clears it once
    // write_byte succeeds.
    bool thr_full = false;
    bool thre_pending = false; // cleared by an IIR read that reports it or by a THR write
    // The last format passed to the line, kept so that set_format is called only when the format
    // changes.
    bool format_applied = false;
    std::uint16_t applied_divisor = 0;
    std::uint8_t applied_lcr = 0;

    // Each source is reported only while its IER bit is on. Reading RBR clears the received-data
    // source; a THRE report is cleared by the IIR read itself.
    std::uint8_t iir() const {
        if ((ier & 0x01) && (lsr & lsr_data_ready)) return iir_rda;
        if ((ier & 0x02) && thre_pending) return iir_thre;
        return iir_none;
    }
    // OUT2 in MCR gates the UART's interrupt line to the 8259, as on a PC. A port without a line
    // never requests.
    bool interrupt_out() const { return line && (mcr & mcr_out2) && iir() != iir_none; }
    // Hung-up lines are skipped by service_lines and wait_for_work.
    bool usable() const { return line && !line->hung_up(); }

    // Precondition: line is non-null; callers reach this only through uart_at, which requires it.
    // Example: writing LCR 0x83, then both divisor bytes, then 0x03 produces one
    // set_format(divisor, 0x03), made on the 0x03 write. A repeat of the same format is dropped.
    void apply_format() {
        std::uint8_t format = lcr & 0x7F;
        if (format_applied && applied_divisor == divisor && applied_lcr == format) return;
        format_applied = true;
        applied_divisor = divisor;
        applied_lcr = format;
        line->set_format(divisor, format);
    }

    // Offsets come from port & 7, so default covers only offset 7, the scratch register. Reading
    // RBR clears data ready, which lets service_lines load the next waiting byte.
    std::uint8_t read(int offset) {
        switch (offset) {
        case 0:
            if (lcr & lcr_dlab) return divisor & 0xFF;
            lsr &= ~lsr_data_ready;
            return rbr;
        case 1: return (lcr & lcr_dlab) ? divisor >> 8 : ier;
        case 2: {
            std::uint8_t id = iir();
            if (id == iir_thre) thre_pending = false;
            return id;
        }
        case 3: return lcr;
        case 4: return mcr;
        case 5: return lsr;
        // Only CTS, DSR, RI and DCD are passed through; the delta bits 0-3 always read 0.
        case 6: return line->modem_status() & 0xF0;
        default: return scr;
        }
    }

    void write(int offset, std::uint8_t value) {
        switch (offset) {
        case 0:
            // Divisor writes stay in the register until LCR is written with DLAB clear; only then
            // does the line get the new rate.
            if (lcr & lcr_dlab) {
                divisor = (divisor & 0xFF00) | value;
            } else {
                thr = value;
                thr_full = true;
                thre_pending = false;
                // Both empty bits stay clear until service_lines hands the byte to the line.
                lsr &= ~(lsr_thr_empty | lsr_tx_empty);
            }
            break;
        case 1:
            if (lcr & lcr_dlab) {
                divisor = static_cast<std::uint16_t>((divisor & 0x00FF) | (value << 8));
            } else {
                // Enabling the transmitter interrupt while the holding
                // register is empty raises it at once, as on the 8250.
                bool was_on = ier & 0x02;
                // Only the four 8250 enable bits are kept.
                ier = value & 0x0F;
                if ((ier & 0x02) && !was_on && (lsr & lsr_thr_empty)) thre_pending = true;
            }
            break;
        case 2: break; // no FIFO on an 8250
        case 3:
            lcr = value;
            if (!(lcr & lcr_dlab)) apply_format();
            break;
        case 4:
            // Bits 0-4 are kept. DTR (bit 0) and RTS (bit 1) go to the line on every write,
            // changed or not.
            mcr = value & 0x1F;
            line->set_modem_control(mcr & 0x01, mcr & 0x02);
            break;
        case 5:
        case 6: break; // read-only
        default: scr = value; break;
        }
    }
};

// com_base opens each port's device at most once. The result sticks until reset or install.
enum class ComProbe { not_yet, present, absent };

// Masking means an unhooked IRQ fires once and then stays silent until the program unmasks it. Its
// port calls run with in_interrupt set, so they skip the bus lock that dispatch holds.
template <int Irq>
void bios_default_irq() {
    // What the BIOS does with an interrupt nobody hooked: mask it, then EOI.
    outportb(pic_data, inportb(pic_data) | (1u << Irq));
    outportb(pic_command, 0x20);
}

// Power-on places these at vectors irq_vector_base + irq; every other vector starts null.
constexpr std::array<InterruptHandler, 8> bios_irq_handlers = {
    bios_default_irq<0>, bios_default_irq<1>, bios_default_irq<2>, bios_default_irq<3>,
    bios_default_irq<4>, bios_default_irq<5>, bios_default_irq<6>, bios_default_irq<7>};

// True on the hardware thread while a handler runs, so the handler's own port calls skip bus_,
// which dispatch already holds; the mutex is not recursive. It is thread-local, so the program's
// thread still locks.
thread_local bool in_interrupt = false;

class Machine {
public:
    // If eventfd fails, doorbell_ is -1 and kick does nothing. poll ignores a negative descriptor,
    // so the thread then wakes only on line activity or the 20 ms timeout.
    Machine() : doorbell_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) { power_on(); }
    ~Machine() { stop_thread(); if (doorbell_ >= 0) close(doorbell_); }

    // Port I/O from the program takes the bus lock, which the hardware
    // thread holds for the whole of an interrupt handler: the handler runs
    // atomically with respect to the program's port accesses, as an ISR does
    // on a single processor. Memory shared with the handler has no such lock.
    std::uint8_t in(std::uint16_t port) {
        // Lock order is bus_ then state_, the same order dispatch uses; reversing it in any method
        // could deadlock the two threads.
        auto bus = bus_lock();
        std::lock_guard lock(state_);
        if (port == pic_data) return imr_;
        if (port == pic_command) return isr_;
        // Only UARTs with a line attached match, so an unopened COM port reads 0xFF like any
        // unused port.
        if (Uart* u = uart_at(port)) return u->read(port & 7);
        return 0xFF;
    }

    void out(std::uint16_t port, std::uint8_t value) {
        {
            auto bus = bus_lock();
            std::lock_guard lock(state_);
            // Writes to ignored ports are logged too.
            if (logging_) log_.push_back({port, value});
            if (port == pic_data) {
                imr_ = value;
            } else if (port == pic_command) {
                // 0x20 is a non-specific EOI, which clears the highest-priority in-service bit.
                // 0x60-0x67 is a specific EOI: 0x64 clears IRQ4.
                if (value == 0x20) end_of_interrupt();
                else if ((value & 0xF8) == 0x60) isr_ &= ~(1u << (value & 7));
            } else if (Uart* u = uart_at(port)) {
                u->write(port & 7, value);
            }
        }
        // Kicked after the locks are released. A THR write or an unmask then gets served at once
        // instead of after the 20 ms poll timeout.
        kick();
    }

    void set_interrupt_flag(bool on) {
        {
            auto bus = bus_lock();
            std::lock_guard lock(state_);
            interrupt_flag_ = on;
        }
        if (on) kick();
    }

    InterruptHandler getvect(int vector) {
        std::lock_guard lock(state_);
        // Masking to 0-255 keeps at() in range, so it never throws.
        return vectors_.at(vector & 0xFF);
    }
    void setvect(int vector, InterruptHandler handler) {
        std::lock_guard lock(state_);
        vectors_.at(vector & 0xFF) = handler;
    }

    // The device is opened lazily on the first look, under probe_mutex_. Success attaches the line
    // and starts the hardware thread. Failure records open_tty_line's error text for
    // com_open_problem. Example: index 1 returns 0x2F8 once present, and 0 when absent.
    std::uint16_t com_base(int index) {
        if (index < 0 || index > 3) return 0;
        std::lock_guard probe(probe_mutex_);
        if (probe_[index] == ComProbe::not_yet) {
            std::string error;
            bool busy = false;
            std::shared_ptr<Line> line = open_tty_line(com_device_path(index), error, busy);
            if (line) {
                attach(index, std::move(line));
            } else {
                probe_[index] = ComProbe::absent;
                problem_[index] = error;
            }
        }
        return probe_[index] == ComProbe::present ? com_base_addresses[index] : 0;
    }

    std::string open_problem(int index) {
        if (index < 0 || index > 3) return {};
        std::lock_guard probe(probe_mutex_);
        return problem_[index];
    }

    // Unlike com_base, this replaces whatever was there without probing the device.
    void install(int index, std::shared_ptr<Line> line) {
        std::lock_guard probe(probe_mutex_);
        attach(index, std::move(line));
    }

    void reset() {
        // The thread is stopped first so that no handler runs while registers and vectors are
        // rebuilt. It restarts on the next attach.
        stop_thread();
        std::lock_guard probe(probe_mutex_);
        power_on();
    }

    // Adds 1 to the eventfd counter. Any nonzero count makes it readable, so several kicks before
    // one wait collapse into a single wake-up.
    void kick() {
        std::uint64_t one = 1;
        if (doorbell_ >= 0) (void)!::write(doorbell_, &one, sizeof one);
    }

    void idle() {
        // The counter is read before the wait. The predicate is also checked on entry, so a
        // handler that finished in between makes this return at once.
        std::uint64_t seen = interrupts_served_.load();
        std::unique_lock lock(idle_mutex_);
        idle_cv_.wait_for(lock, std::chrono::milliseconds(1),
                          [&] { return interrupts_served_.load() != seen; });
    }

    // Example: 10 s after the epoch at speed 1, elapsed = 10 × 18.2065 ≈ 182 ticks, added to the
    // base modulo ticks_per_day.
    std::uint32_t ticks() {
        std::lock_guard lock(clock_mutex_);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock_epoch_).count();
        auto elapsed = static_cast<std::uint64_t>(seconds * tick_rate_hz * clock_speed_);
        return static_cast<std::uint32_t>((clock_base_ + elapsed) % ticks_per_day);
    }
    void set_ticks(std::uint32_t value) {
        std::lock_guard lock(clock_mutex_);
        clock_base_ = value % ticks_per_day;
        clock_epoch_ = std::chrono::steady_clock::now();
    }
    void set_speed(double factor) {
        // ticks() takes clock_mutex_ itself, so it must run before the lock here. Rebasing on the
        // current count keeps the count from jumping. Example: at 1000 ticks, speed 10 still reads
        // 1000, then adds about 182 per second. A factor of 0 or below becomes 1.
        std::uint32_t now = ticks();
        std::lock_guard lock(clock_mutex_);
        clock_base_ = now;
        clock_epoch_ = std::chrono::steady_clock::now();
        clock_speed_ = factor > 0 ? factor : 1.0;
    }

    void set_logging(bool on) { std::lock_guard lock(state_); logging_ = on; }
    std::vector<PortWrite> writes() { std::lock_guard lock(state_); return log_; }
    void clear_writes() { std::lock_guard lock(state_); log_.clear(); }

    // Fields are read directly, so RBR and IIR side effects do not happen. An index outside 0-3
    // throws from at().
    UartSnapshot snapshot(int index) {
        std::lock_guard lock(state_);
        const Uart& u = uarts_.at(index);
        return {u.ier, u.lcr, u.mcr, u.lsr, u.divisor};
    }
    std::uint8_t mask() { std::lock_guard lock(state_); return imr_; }
    bool interrupt_flag() { std::lock_guard lock(state_); return interrupt_flag_; }

private:
    // Inside a handler this returns an empty lock; see in_interrupt.
    std::unique_lock<std::mutex> bus_lock() {
        if (in_interrupt) return {};
        return std::unique_lock(bus_);
    }

    Uart* uart_at(std::uint16_t port) {
        for (int i = 0; i < 4; ++i) {
            // Example: port 0x2FD & ~7 is 0x2F8, which is COM2, offset 5 (LSR).
            if ((port & ~7u) == com_base_addresses[i] && uarts_[i].line) return &uarts_[i];
        }
        return nullptr;
    }

    // IRQ0 has the highest priority, so only the lowest set in-service bit is cleared.
    void end_of_interrupt() {
        for (int irq = 0; irq < 8; ++irq) {
            if (isr_ & (1u << irq)) {
                isr_ &= ~(1u << irq);
                return;
            }
        }
    }

    // Registers come first under state_. The probe arrays are touched without their mutex: in
    // reset the caller holds it, and in the constructor no thread runs yet. The clock starts from
    // local wall time, so noon gives 43200 s × 18.20651 ≈ 786521 ticks.
    void power_on() {
        {
            std::lock_guard lock(state_);
            for (auto& u : uarts_) u = Uart{};
            imr_ = pic_boot_mask;
            isr_ = 0;
            interrupt_flag_ = true;
            vectors_.fill(nullptr);
            for (int irq = 0; irq < 8; ++irq) vectors_[irq_vector_base + irq] = bios_irq_handlers[irq];
            logging_ = false;
            log_.clear();
        }
        probe_.fill(ComProbe::not_yet);
        for (auto& p : problem_) p.clear();
        std::lock_guard lock(clock_mutex_);
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        double since_midnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
        clock_base_ = static_cast<std::uint32_t>(since_midnight * tick_rate_hz) % ticks_per_day;
        clock_epoch_ = std::chrono::steady_clock::now();
        clock_speed_ = 1.0;
    }

    // The port gets fresh registers, and the old line's shared_ptr is released. The caller holds
    // probe_mutex_.
    void attach(int index, std::shared_ptr<Line> line) {
        {
            std::lock_guard lock(state_);
            uarts_.at(index) = Uart{};
            uarts_[index].line = std::move(line);
        }
        probe_[index] = ComProbe::present;
        problem_[index].clear();
        start_thread();
        kick();
    }

    void start_thread() {
        // At most one hardware thread exists; later attaches only kick it.
        if (thread_.joinable()) return;
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
    }

    void stop_thread() {
        if (!thread_.joinable()) return;
        // The kick wakes poll, so the loop sees stopping_ without waiting out the timeout.
        stopping_ = true;
        kick();
        thread_.join();
    }

    void run() {
        while (!stopping_) {
            bool moved = service_lines();
            bool served = dispatch();
            // The thread sleeps only when a pass neither moved a byte nor served an interrupt.
            // Work a handler produces, such as a THR write, is picked up on the next pass.
            if (!moved && !served) wait_for_work();
        }
    }

    // The line side of the UARTs: the holding register goes out, one
    // received byte comes into the receive buffer when it is free (further
    // bytes wait in the line, so nothing overruns).
    bool service_lines() {
        std::lock_guard lock(state_);
        bool moved = false;
        for (auto& u : uarts_) {
            if (!u.usable()) continue;
            // When the line refuses the byte, thr_full stays set and the send is retried on a
            // later pass.
            if (u.thr_full && u.line->write_byte(u.thr)) {
                u.thr_full = false;
                u.lsr |= lsr_thr_empty | lsr_tx_empty;
                // Set on every byte that leaves, so an enabled transmitter interrupt fires once
                // per byte sent.
                u.thre_pending = true;
                moved = true;
            }
            std::uint8_t byte = 0;
            if (!(u.lsr & lsr_data_ready) && u.line->read_byte(byte)) {
                u.rbr = byte;
                u.lsr |= lsr_data_ready;
                moved = true;
            }
        }
        return moved;
    }

    // Raises at most one interrupt: the highest-priority request that is
    // unmasked and not blocked by one in service, while the flag allows.
    bool dispatch() {
        // bus_ is held through the handler, so the program's port I/O waits until it returns.
        std::unique_lock bus(bus_);
        InterruptHandler handler = nullptr;
        {
            std::lock_guard lock(state_);
            if (!interrupt_flag_) return false;
            unsigned requests = 0;
            for (int i = 0; i < 4; ++i) {
                if (uarts_[i].interrupt_out()) requests |= 1u << irq_of_uart(i);
            }
            requests &= ~imr_;
            int chosen = -1;
            for (int irq = 0; irq < 8; ++irq) {
                // Example: with IRQ3 in service and not yet EOI'd, a COM1 request on IRQ4 waits,
                // and so does a new IRQ3 request.
                if (isr_ & (1u << irq)) break; // fully nested: lower priorities wait
                if (requests & (1u << irq)) { chosen = irq; break; }
            }
            if (chosen < 0) return false;
            // The bit stays set until the handler sends an EOI to port 0x20.
            isr_ |= 1u << chosen;
            handler = vectors_[irq_vector_base + chosen];
        }
        in_interrupt = true;
        if (handler) handler();
        in_interrupt = false;
        bus.unlock();
        {
            std::lock_guard lock(idle_mutex_);
            // The increment happens under idle_mutex_, so idle cannot miss the notify between its
            // check and its sleep.
            interrupts_served_.fetch_add(1);
        }
        idle_cv_.notify_all();
        return true;
    }

    void wait_for_work() {
        std::vector<pollfd> fds;
        // The doorbell is always fds[0]. A line is polled for input only while RBR is free, and
        // for output only while a byte waits. The 20 ms timeout also covers lines without a
        // descriptor.
        fds.push_back({doorbell_, POLLIN, 0});
        {
            std::lock_guard lock(state_);
            for (auto& u : uarts_) {
                if (!u.usable() || u.line->fd() < 0) continue;
                short events = 0;
                if (!(u.lsr & lsr_data_ready)) events |= POLLIN;
                if (u.thr_full) events |= POLLOUT;
                if (events) fds.push_back({u.line->fd(), events, 0});
            }
        }
        ::poll(fds.data(), fds.size(), 20);
        // Draining the eventfd lets the next poll block again.
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            (void)!::read(doorbell_, &count, sizeof count);
        }
    }

    int doorbell_;
    // bus_ serialises the program's port I/O against whole handlers, while state_ guards the
    // registers for short sections.
    std::mutex bus_;
    std::mutex state_;
    std::array<Uart, 4> uarts_{};
    std::uint8_t imr_ = pic_boot_mask;
    std::uint8_t isr_ = 0;
    bool interrupt_flag_ = true;
    std::array<InterruptHandler, 256> vectors_{};
    bool logging_ = false;
    std::vector<PortWrite> log_;

    // Guards probe_ and problem_. attach takes state_ while this is already held, never the other
    // way round.
    std::mutex probe_mutex_;
    std::array<ComProbe, 4> probe_{};
    std::array<std::string, 4> problem_;

    std::mutex clock_mutex_;
    std::chrono::steady_clock::time_point clock_epoch_;
    std::uint32_t clock_base_ = 0;
    double clock_speed_ = 1.0;

    std::mutex idle_mutex_;
    std::condition_variable idle_cv_;
    std::atomic<std::uint64_t> interrupts_served_{0};

    // Atomic, because the hardware thread reads it while reset or the destructor sets it.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

Machine& machine() {
    // Built on first use by any port call or peek; its destructor stops the thread at program
    // exit.
    static Machine instance;
    return instance;
}

} // namespace

std::uint8_t inportb(std::uint16_t port) { return machine().in(port); }
void outportb(std::uint16_t port, std::uint8_t value) { machine().out(port, value); }
std::uint16_t inport(std::uint16_t port) {
    // The low byte is read first, as two separate port reads.
    std::uint8_t low = inportb(port);
    return static_cast<std::uint16_t>(low | (inportb(port + 1) << 8));
}
void outport(std::uint16_t port, std::uint16_t value) {
    // The low byte is written first; both halves are logged as separate writes.
    outportb(port, value & 0xFF);
    outportb(port + 1, value >> 8);
}
void disable() { machine().set_interrupt_flag(false); }
void enable() { machine().set_interrupt_flag(true); }
void idle() { machine().idle(); }

InterruptHandler getvect(int vector) { return machine().getvect(vector); }
void setvect(int vector, InterruptHandler handler) { machine().setvect(vector, handler); }

std::uint16_t peekw(std::uint16_t segment, std::uint16_t offset) {
    if (segment != bios_data_segment) return 0;
    // Offsets 0, 2, 4 and 6 are the COM table, and each look may open that port's device.
    if (offset < 8 && offset % 2 == 0) return machine().com_base(offset / 2);
    // Each half comes from its own read of the clock.
    if (offset == bda_tick_count) return bios_ticks() & 0xFFFF;
    if (offset == bda_tick_count + 2) return bios_ticks() >> 16;
    return 0;
}
std::uint32_t peekl(std::uint16_t segment, std::uint16_t offset) {
    // The tick count read as a long comes from a single clock read. Other offsets combine two word
    // reads.
    if (segment == bios_data_segment && offset == bda_tick_count) return bios_ticks();
    return peekw(segment, offset) | (static_cast<std::uint32_t>(peekw(segment, offset + 2)) << 16);
}
std::uint32_t bios_ticks() { return machine().ticks(); }

std::string com_device_path(int index) {
    std::string name = "COM" + std::to_string(index + 1);
    // An empty variable counts as unset. Example: index 2 uses COM3 when set, and /dev/ttyS2
    // otherwise.
    if (const char* value = std::getenv(name.c_str()); value && *value) return value;
    return "/dev/ttyS" + std::to_string(index);
}
std::string com_open_problem(int index) { return machine().open_problem(index); }
// Only the calling thread sleeps; the hardware thread keeps dispatching handlers.
void delay(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void install_line(int index, std::shared_ptr<Line> line) { machine().install(index, std::move(line)); }
void reset() { machine().reset(); }
void kick() { machine().kick(); }
void set_port_logging(bool on) { machine().set_logging(on); }
std::vector<PortWrite> port_writes() { return machine().writes(); }
void clear_port_writes() { machine().clear_writes(); }
UartSnapshot uart_snapshot(int index) { return machine().snapshot(index); }
std::uint8_t pic_mask() { return machine().mask(); }
bool interrupts_enabled() { return machine().interrupt_flag(); }
void set_tick_count(std::uint32_t ticks) { machine().set_ticks(ticks); }
void set_tick_speed(double factor) { machine().set_speed(factor); }

std::ostream& operator<<(std::ostream& out, const PortWrite& write) {
    char text[24];
    // Example: port 0x3F9 with value 0x02 prints "out(3F9, 02)".
    std::snprintf(text, sizeof text, "out(%03X, %02X)", write.port, write.value);
    return out << text;
}

// Rounded to the nearest integer: divisor 12 gives 9600, divisor 7 gives 115203 / 7 = 16457.
// Divisor 0 gives 0 instead of dividing by zero.
long rate_from_divisor(std::uint16_t divisor) {
    if (divisor == 0) return 0;
    return (115200L + divisor / 2) / divisor;
}

} // namespace pc
