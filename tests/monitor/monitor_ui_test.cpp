// The monitor window in the application, on the test screen, with a
// pseudo-terminal playing the device.
#include <termios.h>

#include <string>

#include "monitor/monitor.h"
#include "monitor/monitor_window.h"
#include "monitor/terminal_view.h"
#include "monitor_fixture.h"
#include "shell/commands.h"
#include "tv/menus.h"
#include "tv/screen.h"

using tv::test::pushAction;
using tv::test::pushKey;
using tv::test::pushText;

namespace {

// Row `row` of the zoomed monitor's terminal (screen rows 2..22, columns
// 1..78), raw code page 437 bytes, trailing blanks removed.
std::string TermRow(int row) {
  std::string s;
  for (int x = 1; x < 79; ++x) s += static_cast<char>(tv::test::charAt(x, 2 + row));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

bool PortFlag(tcflag_t flag) {
  termios t{};
  if (::tcgetattr(PortFd(port), &t) != 0) return false;
  return (t.c_iflag & flag) == flag;
}

bool Watched(int fd) {
  for (int w : tv::watchFds())
    if (w == fd) return true;
  return false;
}

using MonitorUi = MonitorAppTest;

TEST_F(MonitorUi, OpensZoomedWithItsOwnMenusAndWatchesThePort) {
  pushKey(kbAltF4);
  pushAction([this] {
    ASSERT_NE(dia, nullptr);
    EXPECT_EQ(RS232MonStatus & 1, 1);
    EXPECT_TRUE(tv::test::contains("RS232 data"));
    EXPECT_EQ(dia->size, (TPoint{80, 23}));   // zoomed to the desktop
    EXPECT_EQ(dia->flags, wfMove | wfGrow | wfZoom);
    EXPECT_EQ(dia->terminal->size, (TPoint{78, 21}));
    const std::string bar = tv::test::row(0);
    for (const char *title : {"Files", "Window", "Settings", "Special"})
      EXPECT_NE(bar.find(title), std::string::npos) << bar;
    EXPECT_NE(tv::test::row(24).find("Alt-X Exit"), std::string::npos) << tv::test::row(24);
    EXPECT_FALSE(tv::test::contains("Device: Bar Code Reader"));
    EXPECT_TRUE(Watched(PortFd(port)));
    // The text colour is the input line's, through entry 6 of the palette.
    EXPECT_EQ(dia->terminal->getColor(1) & 0xFF, app_->getColor(0x32) & 0xFF);
  });
  pushKey(kbAltX);
  pushAction([] {
    EXPECT_EQ(dia, nullptr);
    EXPECT_EQ(RS232MonStatus & 1, 0);
    EXPECT_FALSE(tv::test::contains("RS232 data"));
    EXPECT_TRUE(tv::test::contains("Device: Bar Code Reader"));
    EXPECT_FALSE(Watched(PortFd(port)));
  });
  Run();
  EXPECT_EQ(tv::test::pending(), 0u);       // Alt-X did not end the program
  EXPECT_EQ(DeviceReceives(), "");          // neither Alt-F4 nor Alt-X reached the device
}

TEST_F(MonitorUi, DeviceBytesAppearAndTypedKeysReachTheDeviceWithEcho) {
  pushKey(kbAltF4);
  pushAction([this] { DeviceSends("hello\r\nw\xe9rld"); });
  pushAction([] {
    EXPECT_EQ(TermRow(0), "hello");
    EXPECT_EQ(TermRow(1), "");
    EXPECT_EQ(TermRow(2), "w\xe9rld");
  });
  pushText("ab\r");
  pushAction([this] {
    EXPECT_EQ(TermRow(2), "w\xe9rldab");
    EXPECT_EQ(tv::test::cursorPos(), (TPoint{1, 2 + 3}));
    EXPECT_EQ(DeviceReceives(), "ab\r");
  });
  pushKey(kbAltX);
  Run();
}

TEST_F(MonitorUi, F5SendsANulAndTogglesTheZoom) {
  pushKey(kbAltF4);
  pushAction([] { EXPECT_EQ(dia->size, (TPoint{80, 23})); });
  pushKey(kbF5);
  pushAction([this] {
    EXPECT_EQ(dia->getBounds(), TRect(5, 5, 70, 20));
    EXPECT_EQ(DeviceReceives(), std::string(1, '\0'));
  });
  pushKey(kbF5);
  pushAction([] { EXPECT_EQ(dia->size, (TPoint{80, 23})); });
  pushKey(kbAltX);
  Run();
}

TEST_F(MonitorUi, ShiftTabAsksToEraseTheWholeFlash) {
  pushKey(kbAltF4);
  pushKey(kbShiftTab);
  pushAction([] { EXPECT_TRUE(tv::test::contains("ERASE ENTIRE FLASHROM")); });
  pushKey(kbEsc);
  pushAction([this] {
    EXPECT_FALSE(tv::test::contains("ERASE ENTIRE FLASHROM"));
    EXPECT_NE(dia, nullptr);
    // Shift-Tab has no character: a zero byte; the Esc typed into the dialog stays in the program.
    EXPECT_EQ(DeviceReceives(), std::string(1, '\0'));
  });
  pushKey(kbAltX);
  Run();
  EXPECT_EQ(tv::test::pending(), 0u);
}

// Keys typed into the monitor's menus and into dialogs over it are the
// program's; only what the monitor window itself receives reaches the device.
TEST_F(MonitorUi, KeysInMenusAndDialogsStayInTheProgram) {
  pushKey(kbAltF4);
  // A menu opened and left: arrows, a digit, Esc.
  pushKey(kbAltF);
  pushKey(kbDown);
  pushText("7");
  pushKey(kbEsc);   // closes the box, back on the bar
  pushKey(kbEsc);   // leaves the bar
  pushAction([this] { EXPECT_EQ(DeviceReceives(), "") << "menu A"; });
  pushKey(kbF10);
  pushKey(kbRight);
  pushKey(kbEsc);
  pushAction([this] { EXPECT_EQ(DeviceReceives(), "") << "menu B"; });
  // The Data format dialog: Tab, digits, Esc cancels it.
  pushKey(kbAltT);
  pushText("d");
  pushAction([] { EXPECT_TRUE(tv::test::contains("Data format")); });
  pushKey(kbTab);
  pushText("12");
  pushKey(kbEsc);
  // The erase dialogs over the monitor: Tab and Enter on Cancel.
  pushKey(kbShiftTab);
  pushAction([] { EXPECT_TRUE(tv::test::contains("ERASE ENTIRE FLASHROM")); });
  pushKey(kbTab);
  pushKey(kbTab);
  pushKey(kbEnter);
  pushAction([] { EXPECT_FALSE(tv::test::contains("ERASE ENTIRE FLASHROM")); });
  // Back in the monitor window: these go out, with echo.
  pushText("ok\x1b");
  pushAction([this] {
    EXPECT_EQ(TermRow(0), "ok\x1b");   // Esc echoed as the character itself (Normal format)
    EXPECT_EQ(DeviceReceives(), std::string("\0ok\x1b", 4));   // Shift-Tab's zero byte, then the window's keys
  });
  pushKey(kbAltX);
  Run();
  EXPECT_EQ(RS232MonStatus & 1, 0);
}

TEST_F(MonitorUi, DataFormatChangesLaterBytesOnly) {
  pushKey(kbAltF4);
  pushAction([this] { DeviceSends("A"); });
  pushKey(kbAltT);
  pushText("d");
  pushAction([] {
    EXPECT_TRUE(tv::test::contains("Data format"));
    EXPECT_TRUE(tv::test::contains("Hexadecimal"));
  });
  pushKey(kbDown);
  pushKey(kbEnter);
  pushAction([this] {
    EXPECT_EQ(RS232MonStatus, 3);
    DeviceSends("A\r");
  });
  pushAction([] {
    EXPECT_EQ(TermRow(0), "A41 0D");
    EXPECT_EQ(TermRow(1), "");
  });
  // Cancel keeps the format.
  pushKey(kbAltT);
  pushText("d");
  pushKey(kbDown);
  pushKey(kbEsc);
  pushAction([] { EXPECT_EQ(RS232MonStatus, 3); });
  // ASCII, then back to Normal.
  pushKey(kbAltT);
  pushText("d");
  pushKey(kbDown);
  pushKey(kbEnter);
  pushAction([this] {
    EXPECT_EQ(RS232MonStatus, 7);
    DeviceSends("\x1b");
  });
  pushKey(kbAltT);
  pushText("d");
  pushKey(kbUp);
  pushKey(kbUp);
  pushKey(kbEnter);
  pushAction([this] {
    EXPECT_EQ(RS232MonStatus, 1);
    DeviceSends("B");
  });
  pushAction([] { EXPECT_EQ(TermRow(1), "<ESC>B"); });
  pushKey(kbAltX);
  Run();
  EXPECT_EQ(RS232MonStatus, 0);  // the format bits stay with Normal
}

TEST_F(MonitorUi, ClearPutsTheNextByteTopLeft) {
  pushKey(kbAltF4);
  pushAction([this] { DeviceSends("abc\r\ndef"); });
  pushAction([] { EXPECT_EQ(TermRow(2), "def"); });
  pushKey(kbF4);
  pushAction([this] {
    EXPECT_EQ(TermRow(0), "");
    EXPECT_EQ(TermRow(2), "");
    EXPECT_EQ(DeviceReceives(), "");   // a menu hot key is the program's
    DeviceSends("X");
  });
  pushAction([] {
    EXPECT_EQ(TermRow(0), "X");
    EXPECT_EQ(tv::test::cursorPos(), (TPoint{2, 2}));
  });
  pushKey(kbAltX);
  Run();
}

TEST_F(MonitorUi, OldestLineLeavesAFullWindow) {
  pushKey(kbAltF4);
  pushAction([this] {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r";
    DeviceSends(text);
  });
  pushAction([] {
    EXPECT_EQ(TermRow(0), "line 11");
    EXPECT_EQ(TermRow(19), "line 30");
    EXPECT_EQ(TermRow(20), "");
  });
  pushKey(kbAltX);
  Run();
}

// XON/XOFF is on exactly while the monitor is open with the setting on, also
// after "RS232 parameters" reopened the port behind the open monitor.
TEST_F(MonitorUi, XonXoffFollowsTheProtocolSetting) {
  pushKey(kbAltF4);
  pushAction([] { EXPECT_FALSE(PortFlag(IXON)); });
  pushKey(kbAltT);
  pushText("r");
  pushAction([] { EXPECT_TRUE(tv::test::contains("RS232 parameters")); });
  pushKey(kbAltS);   // "Set protocol"
  pushAction([] {
    EXPECT_TRUE(tv::test::contains("Protocol settings"));
    EXPECT_TRUE(tv::test::contains("XON XOFF"));
  });
  pushText(" ");
  pushKey(kbEnter);
  pushAction([] {
    EXPECT_EQ(protocol_settings, 1);
    EXPECT_FALSE(tv::test::contains("Protocol settings"));
  });
  pushAction([this] {
    // The port was reopened: flow control and the event wait follow it.
    EXPECT_TRUE(PortFlag(IXON | IXOFF));
    EXPECT_TRUE(Watched(PortFd(port)));
    DeviceSends("still here");
  });
  pushAction([] { EXPECT_EQ(TermRow(0), "still here"); });
  pushKey(kbAltX);
  pushAction([] { EXPECT_FALSE(PortFlag(IXON)); });
  pushKey(kbAltF4);
  pushAction([] { EXPECT_TRUE(PortFlag(IXON | IXOFF)); });
  pushKey(kbAltX);
  Run();
}

TEST(MonitorMenus, BarAndStatusLineAsTabled) {
  struct Entry {
    std::string text;
    ushort command;
    ushort key;
    std::string shown;
    bool operator==(const Entry &) const = default;
  };
  tv::useTestScreen(80, 25);
  tv::test::reset();
  TApplication app;
  std::unique_ptr<TMenuBar> bar(RS232MenuBar(TRect(0, 0, 80, 25)));
  EXPECT_EQ(bar->getBounds(), TRect(0, 0, 80, 1));
  std::vector<std::vector<Entry>> menus;
  std::vector<std::pair<std::string, ushort>> titles;
  for (TMenuItem *s = bar->menu->items; s != nullptr; s = s->next) {
    titles.push_back({s->name, s->keyCode});
    menus.emplace_back();
    for (TMenuItem *i = s->subMenu->items; i != nullptr; i = i->next) {
      if (i->name == nullptr)
        menus.back().push_back({"-", 0, 0, ""});
      else
        menus.back().push_back({i->name, i->command, i->keyCode, i->param ? i->param : ""});
    }
  }
  EXPECT_EQ(titles, (std::vector<std::pair<std::string, ushort>>{
                        {"~F~iles", kbAltF}, {"~W~indow", kbAltW}, {"Se~t~tings", kbAltT}, {"~S~pecial", kbAltS}}));
  const std::vector<std::vector<Entry>> expected = {
      {{"~S~end data file", cmSendFiles, 0, ""},
       {"~R~eceive data file", cmReceiveFiles, 0, ""},
       {"-", 0, 0, ""},
       {"E~x~it", cmStopRS232, kbAltX, "Alt-X"}},
      {{"~S~ize/move", cmResize, kbCtrlF5, "Ctrl-F5"},
       {"~Z~oom", cmZoom, kbF5, "F5"},
       {"~C~lear", cmClearWindow, kbF4, "F4"}},
      {{"~R~S232 parameters", cmSetParams, 0, ""},
       {"~S~creen size", cmScreenSize, 0, ""},
       {"~D~ata format", cmSetRS232Format, 0, ""}},
      {{"~R~eset device", cmReset, kbAltR, "Alt-R"}},
  };
  EXPECT_TRUE(menus == expected);

  std::unique_ptr<TStatusLine> status(RS232StatusLine(TRect(0, 0, 80, 25)));
  EXPECT_EQ(status->getBounds(), TRect(0, 24, 80, 25));
  ASSERT_NE(status->defs, nullptr);
  EXPECT_EQ(status->defs->min, 0);
  EXPECT_EQ(status->defs->max, 0xFFFF);
  ASSERT_NE(status->defs->items, nullptr);
  EXPECT_STREQ(status->defs->items->text, "Alt-~X~ Exit");
  EXPECT_EQ(status->defs->items->keyCode, kbAltX);
  EXPECT_EQ(status->defs->items->command, cmStopRS232);
  EXPECT_EQ(status->defs->items->next, nullptr);
  EXPECT_EQ(status->defs->next, nullptr);
}

}  // namespace
