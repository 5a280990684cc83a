/*
 * Builds the application the tv tests run against: a fixed menu bar, a status line, and a command
 * log. handleEvent appends each command event to that log before normal handling. Each test's
 * SetUp selects an 80-by-25 test screen, clears the test state, and creates a fresh TestApp.
 * TearDown destroys that app before clearing the test state again.
 */
#include "tv_fixture.h"

TestApp::TestApp() : TProgInit(&TestApp::initStatusLine, &TestApp::initMenuBar, &TestApp::initDeskTop) {}

TMenuBar *TestApp::initMenuBar(TRect r) {
  r.b.y = r.a.y + 1;
  return new TMenuBar(r, *new TSubMenu("~C~ommands", kbAltC) +
                             *new TMenuItem("~D~ownload", cmTestDownload, kbAltD, hcNoContext, "Alt-D") +
                             *new TMenuItem("~R~eset device", cmTestReset, kbAltR, hcNoContext, "Alt-R") +
                             newLine() +
                             *new TMenuItem("E~x~it", cmQuit, kbNoKey, hcNoContext, "Alt-X") +
                         *new TSubMenu("~U~tilities", kbAltU) +
                             *new TMenuItem("Convert TKL ~p~rog.", cmTestConvert, kbAltF1, hcNoContext, "Alt-F1") +
                         *new TSubMenu("~A~bout", kbAltA) +
                             *new TMenuItem("~A~bout", cmTestAbout, kbNoKey));
}

TStatusLine *TestApp::initStatusLine(TRect r) {
  r.a.y = r.b.y - 1;
  return new TStatusLine(r, *new TStatusDef(0, 0xFFFF) +
                                *new TStatusItem("~Alt-X~ Exit", kbAltX, cmQuit) +
                                *new TStatusItem("       Device: Bar Code Reader", kbNoKey, 0) +
                                *new TStatusItem(nullptr, kbF10, cmMenu));
}

void TestApp::handleEvent(TEvent &event) {
  // The command is recorded before base handling, because handling may consume the event.
  if (event.what == evCommand) commands.push_back(event.message.command);
  TApplication::handleEvent(event);
}

void TvTest::SetUp() {
  tv::useTestScreen(80, 25);
  tv::test::reset();
  app = std::make_unique<TestApp>();
}

void TvTest::TearDown() {
  // The application is destroyed before the test state is reset.
  app.reset();
  tv::test::reset();
}

// Trailing blanks are stripped, so a blank row becomes an empty string.
std::string trimmedRow(int y) {
  std::string r = tv::test::row(y);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}
