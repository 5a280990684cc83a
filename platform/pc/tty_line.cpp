// A serial line over a real tty. Only termios2 is used here (not <termios.h>,
// whose struct termios clashes with the kernel's), so any rate can be set.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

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

// Lines held exclusively, so that a program ended by a signal still lets
// go of them (the exclusive flag stays on a tty that someone else keeps open).
std::atomic<int> held_lines[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

void release_held_lines(int signal_number) {
    for (auto& held : held_lines) {
        int fd = held.load();
        if (fd >= 0) ioctl(fd, TIOCNXCL);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void hold(int fd) {
    static const bool handlers_installed = [] {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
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
        int expected = -1;
        if (held.compare_exchange_strong(expected, fd)) return;
    }
}

void let_go(int fd) {
    for (auto& held : held_lines) {
        int expected = fd;
        if (held.compare_exchange_strong(expected, -1)) return;
    }
}

class TtyLine : public Line {
public:
    explicit TtyLine(int fd) : fd_(fd) { hold(fd_); }
    ~TtyLine() override {
        let_go(fd_);
        ioctl(fd_, TIOCNXCL);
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

std::unique_ptr<Line> open_tty_line(const std::string& path, std::string& error, bool& busy) {
    busy = false;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        busy = errno == EBUSY;
        error = path + (busy ? ": in use by another program" : ": " + std::string(std::strerror(errno)));
        return nullptr;
    }
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        error = path + ": not a serial line";
        close(fd);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = true;
        error = path + ": in use by another program";
        close(fd);
        return nullptr;
    }
    ioctl(fd, TIOCEXCL);
    make_raw(t);
    ioctl(fd, TCSETS2, &t);
    ioctl(fd, TCFLSH, TCIOFLUSH); // a UART just switched on holds nothing old
    return std::make_unique<TtyLine>(fd);
}

} // namespace pc
