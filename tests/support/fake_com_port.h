// A pseudo-terminal standing in for a COM port (COM1=<path()>), so that
// download opens its port quietly in an end-to-end test. Nothing answers on it.
#pragma once
#include <string>

namespace test_support {

class FakeComPort {
public:
  FakeComPort();
  ~FakeComPort();
  FakeComPort(const FakeComPort &) = delete;
  FakeComPort &operator=(const FakeComPort &) = delete;
  // The device path (empty when no pseudo-terminal could be made).
  const std::string &path() const { return path_; }
  // The master side: what the program writes can be read here.
  int master_fd() const { return master_; }

private:
  int master_ = -1;
  std::string path_;
};

}  // namespace test_support
