// Loaded into krzload with LD_PRELOAD: a serial driver that takes the
// low-latency request. TIOCGSERIAL and TIOCSSERIAL on a tty answer from a
// flags word kept here, which starts at $KRZ_SHIM_FLAGS (hex); without that
// variable they go to the real driver. Each is logged to $KRZ_SHIM_LOG as
// "get <flags>", "set <flags>" or "get failed". Every other request goes to
// the C library as it is.
#include <asm/ioctls.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using IoctlFunction = int (*)(int, unsigned long, ...);

IoctlFunction real_ioctl() {
    static auto function = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    return function;
}

void log_line(const char* text) {
    const char* path = std::getenv("KRZ_SHIM_LOG");
    if (!path) return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, text, std::strlen(text));
    close(fd);
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if ((request != TIOCGSERIAL && request != TIOCSSERIAL) || !isatty(fd)) return real_ioctl()(fd, request, argument);

    static long flags = -1;
    const char* initial = std::getenv("KRZ_SHIM_FLAGS");
    char text[48];
    if (!initial) {
        int result = real_ioctl()(fd, request, argument);
        std::snprintf(text, sizeof text, "%s %s\n", request == TIOCGSERIAL ? "get" : "set", result == 0 ? "done" : "failed");
        log_line(text);
        return result;
    }
    if (flags < 0) flags = std::strtol(initial, nullptr, 16);
    auto* serial = static_cast<serial_struct*>(argument);
    if (request == TIOCGSERIAL) {
        std::memset(serial, 0, sizeof *serial);
        serial->type = PORT_16550A;
        serial->flags = static_cast<int>(flags);
        std::snprintf(text, sizeof text, "get %lx\n", flags);
    } else {
        flags = serial->flags;
        std::snprintf(text, sizeof text, "set %lx\n", flags);
    }
    log_line(text);
    return 0;
}
