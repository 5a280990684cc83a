// The application on the test screen with every COM port on a
// pseudo-terminal whose master side plays the device.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/device_link.h"
#include "link/serial_port.h"
#include "shell/startup.h"
#include "shell/app.h"
#include "shell/globals.h"
#include "support/scratch_files.h"
#include "tv/tv.h"

class MonitorAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(SetProgramDirectory(dir_.string() + "/"));
    int slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    for (const char *com : {"COM1", "COM2", "COM3", "COM4"}) ::setenv(com, name, 1);
    tv::useTestScreen(80, 25);
    tv::test::reset();
    app_.reset(new TMyApp);
    XLT_Commander = app_.get();
    filename[0] = '\0';
    staticbuffer[0] = '\0';
  }
  void TearDown() override {
    app_.reset();
    for (const char *com : {"COM1", "COM2", "COM3", "COM4"}) ::unsetenv(com);
    if (master_ >= 0) ::close(master_);
    RS232MonStatus = 0;
    protocol_settings = 0;
  }

  // The device sends bytes; returns once the program's port can read them.
  void DeviceSends(const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else Wait(master_, POLLOUT, 100);
    }
    ASSERT_TRUE(Wait(PortFd(port), POLLIN, 2000));
  }
  // Everything the program sent to the device within ms.
  std::string DeviceReceives(int ms = 100) {
    std::string got;
    for (;;) {
      char buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (!Wait(master_, POLLIN, ms)) return got;
    }
  }
  static bool Wait(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & events);
  }

  // Runs the application until everything queued has been handled.
  void Run() { app_->run(); }

  struct AppDeleter {
    void operator()(TMyApp *a) const {
      TObject::destroy(a);
      XLT_Commander = nullptr;
    }
  };
  std::unique_ptr<TMyApp, AppDeleter> app_;
  test_support::ScratchDir scratch_{"monitor_ui_"};
  const std::filesystem::path dir_ = scratch_.path();
  int master_ = -1;
};
