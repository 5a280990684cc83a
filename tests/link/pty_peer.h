// The device end of a pseudo-terminal for tests: the port under test opens
// path(); the test reads what arrives and writes answers on the master side.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class PtyPeer {
public:
  PtyPeer() {
    int slave = -1;
    char name[128] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
      path_ = name;
      close(slave);  // the port under test opens it by name
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
      fcntl(master_, F_SETFD, FD_CLOEXEC);
    }
  }
  ~PtyPeer() { hangUp(); }
  PtyPeer(const PtyPeer &) = delete;
  PtyPeer &operator=(const PtyPeer &) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string &path() const { return path_; }
  int master() const { return master_; }

  void send(const std::vector<uint8_t> &bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else wait(POLLOUT, 100);
    }
  }
  void send(const std::string &text) const { send(std::vector<uint8_t>(text.begin(), text.end())); }

  // Reads until count bytes came or ms passed since the last byte.
  std::vector<uint8_t> receive(size_t count, int ms = 1000) const {
    std::vector<uint8_t> got;
    while (got.size() < count) {
      uint8_t buf[512];
      ssize_t n = read(master_, buf, sizeof buf < count - got.size() ? sizeof buf : count - got.size());
      if (n > 0) {
        got.insert(got.end(), buf, buf + n);
        continue;
      }
      if (!wait(POLLIN, ms)) break;
    }
    return got;
  }
  // Everything that arrives within ms.
  std::vector<uint8_t> drain(int ms = 50) const { return receive(SIZE_MAX, ms); }

  // Closes the master: the port sees a hang-up.
  void hangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

private:
  bool wait(short events, int ms) const {
    pollfd p{master_, events, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & events);
  }

  int master_ = -1;
  std::string path_;
};

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
