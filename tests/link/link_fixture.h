// An application on the test screen, the program's port opened on a given
// device, and the error beeps counted instead of rung.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "dos/speaker.h"
#include "link/device_link.h"
#include "link/serial_port.h"
#include "shell/globals.h"
#include "tv/app.h"
#include "tv/test.h"

class LinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    tv::useTestScreen(80, 25);
    tv::test::reset();
    app_ = std::make_unique<TApplication>();
    dos::set_bell_sink([this](unsigned) { ++bells_; });
    timeout = 5000;
    staticbuffer[0] = '\0';
  }
  void TearDown() override {
    ClosePort();
    app_.reset();
    dos::set_bell_sink({});
    unsetenv("COM1");
  }

  // Opens `port` as the program does, with COM1 naming the device.
  int Open(const std::string &device, int16_t mode, int32_t rate) {
    setenv("COM1", device.c_str(), 1);
    port_number = 0;
    baudrate = rate;
    parity = 'N';
    word_length = 8;
    stop_bits = 1;
    download_mode = mode;
    return OpenPort();
  }

  // The error signal is two tones.
  int errorBeeps() const { return bells_ / 2; }
  std::string lastMessage() const { return staticbuffer; }

  std::unique_ptr<TApplication> app_;
  int bells_ = 0;
};
