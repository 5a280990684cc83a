// A small application on the test screen for the tv tests.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "tv/tv.h"

enum : ushort { cmTestDownload = 109, cmTestReset = 110, cmTestAbout = 123, cmTestConvert = 111 };

class TestApp : public TApplication {
public:
  TestApp();
  static TMenuBar *initMenuBar(TRect r);
  static TStatusLine *initStatusLine(TRect r);
  void handleEvent(TEvent &event) override;
  std::vector<ushort> commands;   // every command that reached the application
};

class TvTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<TestApp> app;
};

// Row y of the screen with trailing blanks removed.
std::string trimmedRow(int y);
