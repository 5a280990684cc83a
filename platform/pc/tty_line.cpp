// A serial line over a real tty. Only termios2 is used here (not <termios.h>,
// whose struct termios clashes with the kernel's), so any rate can be set.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "pc/tty_line.h"

namespace pc {
namespace {

struct StandardRate {
    long rate;
    unsigned code;
};
constexpr StandardRate standard_rates[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}};

// Lines held exclusively, so that a program ended by a signal still lets go
// of them (the exclusive flag stays on a tty that someone else keeps open)
// and leaves the driver's latency as it found it.
struct HeldLine {
    std::atomic<int> fd{-1};
    serial_struct previous{}; // written before fd is published
    bool restore = false;
};
HeldLine held_lines[8];

void release(int fd, const serial_struct* previous) {
    if (previous) ioctl(fd, TIOCSSERIAL, previous);
    ioctl(fd, TIOCNXCL);
}

void release_held_lines(int signal_number) {
    for (auto& held : held_lines) {
        int fd = held.fd.load();
        if (fd >= 0) release(fd, held.restore ? &held.previous : nullptr);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Every signal whose default action ends the program.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                                  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
                                  SIGVTALRM, SIGPROF, SIGSYS, SIGSTKFLT, SIGPWR};

void hold(int fd, const std::optional<serial_struct>& previous) {
    static const bool handlers_installed = [] {
        for (int signal_number : ending_signals) {
            struct sigaction current {};
            if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
                struct sigaction action {};
                action.sa_handler = release_held_lines;
                sigemptyset(&action.sa_mask);
                sigaction(signal_number, &action, nullptr);
            }
        }
        return true;
    }();
    (void)handlers_installed;
    for (auto& held : held_lines) {
        if (held.fd.load() != -1) continue;
        held.restore = previous.has_value();
        if (previous) held.previous = *previous;
        int expected = -1;
        if (held.fd.compare_exchange_strong(expected, fd)) return;
    }
}

void let_go(int fd) {
    for (auto& held : held_lines) {
        int expected = fd;
        if (held.fd.compare_exchange_strong(expected, -1)) return;
    }
}

// Many USB adapters keep received bytes for milliseconds before passing them
// on, which every acknowledgement wait would pay: ask the driver to pass each
// byte at once. Returns the settings to put back at close; nothing when the
// port does not take the request (a pty) or has low latency already.
std::optional<serial_struct> request_low_latency(int fd) {
    serial_struct previous{};
    if (ioctl(fd, TIOCGSERIAL, &previous) != 0 || (previous.flags & ASYNC_LOW_LATENCY)) return std::nullopt;
    serial_struct wanted = previous;
    wanted.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(fd, TIOCSSERIAL, &wanted) != 0) return std::nullopt;
    return previous;
}

class TtyLine : public Line {
public:
    TtyLine(int fd, std::optional<serial_struct> previous) : fd_(fd), previous_(previous) { hold(fd_, previous_); }
    ~TtyLine() override {
        let_go(fd_);
        release(fd_, previous_ ? &*previous_ : nullptr);
        flock(fd_, LOCK_UN);
        close(fd_);
    }
    TtyLine(const TtyLine&) = delete;
    TtyLine& operator=(const TtyLine&) = delete;

    int fd() const override { return fd_; }
    bool hung_up() const override { return hung_up_; }

    bool write_byte(std::uint8_t byte) override {
        ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
        hung_up_ = true; // the byte goes nowhere, as on a cable that is unplugged
        return true;
    }

    bool read_byte(std::uint8_t& byte) override {
        ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) return true;
        // Raw mode with VMIN 0 reads 0 bytes when nothing is waiting.
        if (n == 0 || errno == EAGAIN || errno == EINTR) return false;
        hung_up_ = true;
        return false;
    }

    void set_format(std::uint16_t divisor, std::uint8_t lcr) override {
        termios2 t{};
        if (ioctl(fd_, TCGETS2, &t) != 0) return;
        static constexpr unsigned sizes[] = {CS5, CS6, CS7, CS8};
        t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CBAUD);
        t.c_cflag |= sizes[lcr & 0x03] | CREAD | CLOCAL;
        if (lcr & 0x04) t.c_cflag |= CSTOPB;
        if (lcr & 0x08) {
            t.c_cflag |= PARENB;
            if (!(lcr & 0x10)) t.c_cflag |= PARODD; // odd, or mark with stick parity
            if (lcr & 0x20) t.c_cflag |= CMSPAR;
        }
        long rate = rate_from_divisor(divisor);
        unsigned code = BOTHER;
        for (const auto& s : standard_rates) {
            if (s.rate == rate) code = s.code;
        }
        t.c_cflag |= code;
        t.c_ispeed = t.c_ospeed = static_cast<speed_t>(rate);
        ioctl(fd_, TCSETS2, &t);
        ioctl(fd_, (lcr & 0x40) ? TIOCSBRK : TIOCCBRK);
    }

    void set_modem_control(bool dtr, bool rts) override {
        int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
        int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
        if (on) ioctl(fd_, TIOCMBIS, &on);
        if (off) ioctl(fd_, TIOCMBIC, &off); // fails harmlessly on a pty
    }

    std::uint8_t modem_status() override {
        int bits = 0;
        if (ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
        return (bits & TIOCM_CTS ? 0x10 : 0) | (bits & TIOCM_DSR ? 0x20 : 0) |
               (bits & TIOCM_RI ? 0x40 : 0) | (bits & TIOCM_CD ? 0x80 : 0);
    }

private:
    int fd_;
    std::optional<serial_struct> previous_;
    bool hung_up_ = false;
};

void make_raw(termios2& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

} // namespace

// The device and the reason, in words a user can act on.
std::string open_problem(const std::string& path, int error_number) {
    switch (error_number) {
    case EACCES:
    case EPERM:
        return path + ": Permission denied \u2014 add your user to the group that owns the device (often dialout)";
    case EBUSY: return path + ": in use by another program";
    case EISDIR:
    case ENOTTY: return path + ": not a serial line";
    default: return path + ": " + std::strerror(error_number);
    }
}

std::unique_ptr<Line> open_tty_line(const std::string& path, std::string& error, bool& busy) {
    busy = false;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISCHR(info.st_mode)) {
        error = open_problem(path, ENOTTY);
        return nullptr;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        busy = errno == EBUSY;
        error = open_problem(path, errno);
        return nullptr;
    }
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        error = open_problem(path, ENOTTY);
        close(fd);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = true;
        error = open_problem(path, EBUSY);
        close(fd);
        return nullptr;
    }
    ioctl(fd, TIOCEXCL);
    std::optional<serial_struct> previous = request_low_latency(fd);
    make_raw(t);
    ioctl(fd, TCSETS2, &t);
    ioctl(fd, TCFLSH, TCIOFLUSH); // a UART just switched on holds nothing old
    return std::make_unique<TtyLine>(fd, previous);
}

} // namespace pc
