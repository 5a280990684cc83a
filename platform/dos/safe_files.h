// Opening files that other programs or users may have placed: a read never
// blocks on a FIFO or a device and never takes a half-readable stream, and a
// work file the program names itself never follows a planted link.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace dos {

struct StreamCloser {
  void operator()(std::FILE *f) const {
    if (f) std::fclose(f);
  }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// Opens a regular file for reading in binary mode. The open itself never
// blocks (O_NONBLOCK, then fstat); a FIFO, device, socket or directory is
// refused with error "not a regular file", any other failure with
// strerror(errno). The name may be in DOS or Linux form. Without
// follow_links a symbolic link is refused too (a file another user may have
// planted in a shared directory).
Stream open_regular_file(std::string_view path, std::string &error, bool follow_links = true);

// Creates a file the program names itself (work files, temporary files):
// whatever stands under that name (a link, a FIFO, an old file) is removed
// first, and the new file is created exclusively without following links,
// with the given permissions. Returns the descriptor, or -1 with error set.
int create_work_file(std::string_view path, std::string &error, unsigned mode = 0600);

// The same, as a C stream opened for binary writing.
Stream create_work_stream(std::string_view path, std::string &error, unsigned mode = 0600);

// Writes all of data to fd, going on after interruptions and short writes.
// False (errno set) when a write fails.
bool write_all(int fd, std::string_view data);

}  // namespace dos
