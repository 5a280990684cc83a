/*
 * Opens and creates files through raw descriptors, which are checked before fdopen wraps them in a
 * C stream. open_regular_file opens without blocking, checks the opened descriptor and only then
 * clears O_NONBLOCK. create_work_file removes what is under the name and creates the file
 * exclusively. stream_of turns either descriptor into a Stream and closes the descriptor when that
 * fails.
 */
#include "dos/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/paths.h"

namespace dos {

namespace {

// A stream over an open descriptor; the descriptor is closed when that fails.
Stream stream_of(int fd, const char *mode, std::string &error) {
  // On success the FILE owns the descriptor, and StreamCloser's fclose closes it.
  std::FILE *f = ::fdopen(fd, mode);
  if (!f) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return Stream(f);
}

}  // namespace

Stream open_regular_file(std::string_view path, std::string &error, bool follow_links) {
  std::string p = to_linux_path(path);
  // O_NONBLOCK keeps the open of a FIFO with no writer from hanging, and O_NOFOLLOW refuses a link
  // in the last component.
  int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  // fstat checks the descriptor actually opened, not whatever the name points to later.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  // Reads of a regular file are ordinary blocking reads again.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return stream_of(fd, "rb", error);
}

int create_work_file(std::string_view path, std::string &error, unsigned mode) {
  std::string p = to_linux_path(path);
  // A name that does not exist yet is fine, but any other unlink failure stops before the open.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
    error = std::strerror(errno);
    return -1;
  }
  // O_EXCL fails if anything reappears under the name after the unlink. The umask still reduces
  // the mode.
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  static_cast<mode_t>(mode));
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

Stream create_work_stream(std::string_view path, std::string &error, unsigned mode) {
  int fd = create_work_file(path, error, mode);
  if (fd < 0) return nullptr;
  return stream_of(fd, "wb", error);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace dos
