// Menu bar, submenus, hot keys and status line keys on the test screen.
#include "tv_fixture.h"

using namespace tv;

TEST_F(TvTest, ScreenShowsMenuBarStatusLineAndDesktop) {
  EXPECT_EQ(trimmedRow(0), "  Commands  Utilities  About");
  EXPECT_TRUE(test::row(24).find("Alt-X Exit") != std::string::npos);
  EXPECT_TRUE(test::row(24).find("Device: Bar Code Reader") != std::string::npos);
  EXPECT_EQ(test::charAt(5, 5), 0xB0);                     // desktop pattern
  EXPECT_EQ(test::attrAt(5, 5), 0x71);
  EXPECT_EQ(test::attrAt(3, 0) & 0xF0, 0x30);              // cyan menu bar
  EXPECT_EQ(test::attrAt(2, 0), 0x34);                     // hot letter
}

TEST_F(TvTest, AltLetterOpensSubmenuAndEnterChoosesItem) {
  test::pushKey(kbAltC);
  bool shown = false;
  test::pushAction([&] {
    shown = test::contains("Download") && test::contains("Reset device") && test::contains("Alt-D");
  });
  test::pushKey(kbDown);
  test::pushKey(kbEnter);   // second item
  test::pushKey(kbAltX);
  app->run();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(test::queueRanDry());
  EXPECT_EQ(std::count(app->commands.begin(), app->commands.end(), cmTestReset), 1);
  EXPECT_FALSE(test::contains("Reset device"));   // the box is gone
}

TEST_F(TvTest, MenuNavigationByLettersArrowsAndEsc) {
  struct Case {
    std::vector<ushort> keys;
    ushort expected;   // 0: no command
  };
  std::vector<Case> cases = {
      {{kbAltC, 'd'}, cmTestDownload},                     // plain hot letter inside the box
      {{kbAltC, kbRight, kbEnter}, cmTestConvert},         // Right moves to the next submenu
      {{kbAltU, kbLeft, kbEnter}, cmTestDownload},         // Left back to Commands
      {{kbAltC, kbEsc, kbEsc}, 0},                         // Esc closes box, then bar
      {{kbF10, kbRight, kbRight, kbDown, kbEnter}, cmTestAbout},   // F10 highlights the bar
      {{kbAltA, kbEnter}, cmTestAbout},
      {{kbAltC, kbUp, kbEnter}, cmQuit},                   // Up wraps to Exit
  };
  for (auto &c : cases) {
    app.reset();
    test::reset();
    app = std::make_unique<TestApp>();
    for (ushort k : c.keys) {
      if (k < 0x80)
        test::pushText(std::string(1, static_cast<char>(k)));
      else
        test::pushKey(k);
    }
    test::pushKey(kbAltX);
    app->run();
    std::vector<ushort> got;
    for (ushort cmd : app->commands)
      if (cmd != cmQuit && cmd != cmMenu) got.push_back(cmd);
    if (c.expected == cmQuit)
      EXPECT_TRUE(std::count(app->commands.begin(), app->commands.end(), cmQuit) >= 1);
    else if (c.expected)
      EXPECT_EQ(got, std::vector<ushort>{c.expected}) << "keys starting " << std::hex << c.keys[0];
    else
      EXPECT_TRUE(got.empty());
    EXPECT_FALSE(test::queueRanDry());
  }
}

TEST_F(TvTest, HotKeysIssueCommandsFromAnywhere) {
  test::pushKey(kbAltD);
  test::pushKey(kbAltF1);
  test::pushKey(kbAltR);
  test::pushKey(kbAltX);
  app->run();
  std::vector<ushort> expected = {cmTestDownload, cmTestConvert, cmTestReset, cmQuit};
  EXPECT_EQ(app->commands, expected);
}

TEST_F(TvTest, StatusLineKeysBecomeCommands) {
  // F10 -> cmMenu opens the menu bar; Esc leaves it; Alt-X -> cmQuit ends run()
  test::pushKey(kbF10);
  bool highlighted = false;
  test::pushAction([&] { highlighted = test::attrAt(3, 0) == 0x20; });
  test::pushKey(kbEsc);
  test::pushKey(kbAltX);
  app->run();
  EXPECT_TRUE(highlighted);
  EXPECT_FALSE(test::queueRanDry());
  ASSERT_EQ(app->commands.size(), 2u);
  EXPECT_EQ(app->commands[0], cmMenu);
  EXPECT_EQ(app->commands[1], cmQuit);
}

TEST_F(TvTest, DisabledCommandIsNotIssued) {
  TView::disableCommand(cmTestDownload);
  test::pushKey(kbAltD);
  test::pushKey(kbAltX);
  app->run();
  EXPECT_EQ(app->commands, std::vector<ushort>{cmQuit});
  TView::enableCommand(cmTestDownload);
}

TEST_F(TvTest, EmptyQueueEndsModalLoopAndIsReported) {
  app->run();   // nothing queued: ends with cmCancel instead of waiting
  EXPECT_TRUE(test::queueRanDry());
}

TEST_F(TvTest, ClickOnMenuBarAndItem) {
  test::pushClick(3, 0);   // "Commands"
  TPoint item{-1, -1};
  test::pushAction([&] { item = test::find("Reset device"); });
  app->run();   // the actions run; then the queue runs dry inside the menu
  ASSERT_GE(item.x, 0);
  test::reset();
  test::pushClick(3, 0);
  test::pushClick(item.x, item.y);
  test::pushKey(kbAltX);
  app->commands.clear();
  app->run();
  EXPECT_EQ(app->commands, (std::vector<ushort>{cmTestReset, cmQuit}));
}

TEST_F(TvTest, ClickOnStatusItemIssuesItsCommand) {
  TPoint p = test::find("Alt-X Exit");
  ASSERT_GE(p.x, 0);
  test::pushClick(p.x + 2, p.y);
  app->run();
  EXPECT_EQ(app->commands, std::vector<ushort>{cmQuit});
  EXPECT_FALSE(test::queueRanDry());
}

TEST_F(TvTest, WindowMovesAndGrowsByKeyboard) {
  auto *w = new TWindow(TRect(5, 5, 30, 15), "Win", 1);
  TProgram::deskTop->insert(w);
  test::pushKey(kbRight);
  test::pushKey(kbDown);
  test::pushKey(kbRight, kbShift);   // Shift: grow instead of move
  test::pushKey(kbEnter);
  message(TProgram::application, evCommand, cmResize, nullptr);
  EXPECT_EQ(w->getBounds(), TRect(6, 6, 32, 16));
  test::pushKey(kbLeft);
  test::pushKey(kbEsc);              // Esc puts it back
  message(TProgram::application, evCommand, cmResize, nullptr);
  EXPECT_EQ(w->getBounds(), TRect(6, 6, 32, 16));
  EXPECT_FALSE(test::queueRanDry());
  TObject::destroy(w);
}
