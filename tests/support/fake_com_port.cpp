/*
 * Opens a pseudo-terminal master, unlocks its slave and records the slave's path, left empty if
 * any step fails; the destructor closes the master.
 */
#include "support/fake_com_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace test_support {

FakeComPort::FakeComPort() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
    char name[256];
    if (::ptsname_r(master_, name, sizeof name) == 0) path_ = name;
  }
}

FakeComPort::~FakeComPort() {
  if (master_ >= 0) ::close(master_);
}

}  // namespace test_support
