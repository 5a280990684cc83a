#include "s2_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "console.h"

namespace {

constexpr char not_regular[] = "not a regular file";
constexpr std::size_t read_buffer_size = 1 << 20;

// A read that failed part-way must not pass for the end of the file.
bool read_failed(std::FILE* file, const std::string& name) {
    if (!std::ferror(file)) return false;
    complain("Can't read %s: %s\n", name.c_str(), std::strerror(errno));
    return true;
}

} // namespace

void complain_nothing_to_load(const std::string& name) {
    complain("%s: no S2 record for the KRZ flash range, nothing was sent\n", name.c_str());
}

std::optional<S2File> open_s2_file(const std::string& name) {
    // Never blocks on a FIFO or device; a stream that cannot be read twice
    // (pipe, FIFO, device) or a directory is refused.
    std::string error;
    dos::Stream file = dos::open_regular_file(name, error);
    if (!file) {
        if (error == not_regular) {
            complain("Can't read %s: %s\n", name.c_str(), error.c_str());
        } else {
            complain("Can't open %s\n%s\n", name.c_str(), error.c_str());
        }
        return std::nullopt;
    }
    S2File s2;
    // Long lines are passed over a buffer at a time: a large one makes a
    // huge file cost few reads.
    s2.buffer = std::make_unique_for_overwrite<char[]>(read_buffer_size);
    std::setvbuf(file.get(), s2.buffer.get(), _IOFBF, read_buffer_size);
    // A damaged record would be found only half-way through the load, after
    // the flash was erased: look at every one before anything is sent.
    errno = 0;
    long bad_line = 0;
    s2.identity = identification_scan(file.get(), bad_line);
    if (read_failed(file.get(), name)) return std::nullopt;
    if (bad_line) {
        complain("%s: line %ld is not a valid S2 record\n", name.c_str(), bad_line);
        return std::nullopt;
    }
    // The scan's range is the wider one, the 5820's; the 4820 checks its own
    // once it has answered.
    if (!range_has_records(s2.identity.low_addr, s2.identity.high_addr)) {
        complain_nothing_to_load(name);
        return std::nullopt;
    }
    std::rewind(file.get());
    s2.file = std::move(file);
    return s2;
}
