// Message boxes, dialog controls, focus order and data transfer.
#include <cstring>
#include "tv_fixture.h"

using namespace tv;

// Each case shows the same text with one option word and closes it with Esc. The action queued
// ahead of Esc checks the screen while the box is still up.
TEST_F(TvTest, MessageBoxTitlesAndButtons) {
  struct Case {
    ushort options;
    const char *title;
    std::vector<const char *> buttons;
  };
  // Cases with no listed buttons must show neither " OK " nor "Yes".
  std::vector<Case> cases = {
      {mfWarning, "Warning", {}},
      {mfError, "Error", {}},
      {mfInformation, "Information", {}},
      {mfConfirmation, "Confirm", {}},
      {0x0303, "Confirm", {"Yes", "No"}},
      {0x0300, "Warning", {"Yes", "No"}},
      {0x0B02, "Information", {"Yes", "No", "Cancel"}},
      {mfError | mfOKButton, "Error", {"OK"}},
  };
  for (auto &c : cases) {
    // Clears the queued events and screen state left by the previous case.
    test::reset();
    bool titleShown = false, textShown = false;
    std::vector<bool> buttonsShown;
    bool noOtherButtons = true;
    test::pushAction([&] {
      titleShown = test::contains(std::string(" ") + c.title + " ");
      textShown = test::contains("Device does not respond.");
      for (auto *b : c.buttons) buttonsShown.push_back(test::contains(b));
      if (c.buttons.empty()) noOtherButtons = !test::contains(" OK ") && !test::contains("Yes");
    });
    test::pushKey(kbEsc);
    ushort r = messageBox("Device does not respond.", c.options);
    // Esc gives cmCancel for every option word, including the ones with Yes and No buttons.
    EXPECT_EQ(r, cmCancel);
    EXPECT_TRUE(titleShown) << c.title;
    EXPECT_TRUE(textShown);
    EXPECT_TRUE(noOtherButtons);
    for (bool b : buttonsShown) EXPECT_TRUE(b) << c.title;
    EXPECT_FALSE(test::queueRanDry());
  }
}

// A 40 x 9 box on the 80 x 23 desktop lands at x = (80 - 40) / 2 = 20 and y = (23 - 9) / 2 = 7, in
// desktop coordinates.
TEST_F(TvTest, MessageBoxIsCentredFortyByNine) {
  TRect seen;
  test::pushAction([&] { seen = TProgram::deskTop->current->getBounds(); });
  test::pushKey(kbEsc);
  messageBox("x", mfInformation);
  // desktop is 80x23 (rows 1..23)
  EXPECT_EQ(seen, TRect(20, 7, 60, 16));
}

// Both Enters reach the box and are swallowed without closing it. The action then sees the text
// still shown, and once Esc closes the box the text is gone.
TEST_F(TvTest, BoxWithoutButtonsIgnoresEnterAndClosesWithEsc) {
  bool stillOpen = false;
  test::pushKey(kbEnter);
  test::pushKey(kbEnter);
  test::pushAction([&] { stillOpen = test::contains("Flash erased"); });
  test::pushKey(kbEsc);
  EXPECT_EQ(messageBox("Flash erased", mfInformation), cmCancel);
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(test::queueRanDry());
  EXPECT_FALSE(test::contains("Flash erased"));
}

// The first action finds the close icon. The second clicks one column right of '[', on the icon
// itself. No key is queued, so the click alone must end the box. The x >= 0 guard keeps it from
// clicking at -1 when the icon was not found.
TEST_F(TvTest, BoxClosesWithCloseIconAsCancel) {
  TPoint at{-1, -1};
  test::pushAction([&] { at = test::find("[■]"); });
  test::pushAction([&] {
    if (at.x >= 0) test::pushClick(at.x + 1, at.y);
  });
  EXPECT_EQ(messageBox("Closing", mfError), cmCancel);
  EXPECT_GE(at.x, 0);
  EXPECT_FALSE(test::queueRanDry());
}

// The first button is the default for Enter, and Tab moves focus from Yes to No.
TEST_F(TvTest, YesNoBoxAnswers) {
  struct Case {
    std::vector<ushort> keys;
    ushort expected;
  };
  std::vector<Case> cases = {
      {{kbEnter}, cmYes},            // first button is the default
      {{'n'}, cmNo},                 // plain hot letter
      {{kbAltY}, cmYes},
      {{kbTab, kbEnter}, cmNo},      // focused button takes Enter
      {{kbEsc}, cmCancel},
  };
  for (auto &c : cases) {
    test::reset();
    for (ushort k : c.keys) {
      // Values below 0x80 are sent as typed characters, so 'n' reaches the box as text; everything
      // else is sent as a key code.
      if (k < 0x80)
        test::pushText(std::string(1, static_cast<char>(k)));
      else
        test::pushKey(k);
    }
    EXPECT_EQ(messageBox("There are syntax errors\nStart editor ?", 0x0303), c.expected);
    EXPECT_FALSE(test::queueRanDry());
  }
}

TEST_F(TvTest, MessageBoxFormatsText) {
  bool shown = false;
  test::pushAction([&] { shown = test::contains("Version 12 OK"); });
  test::pushKey(kbEsc);
  // The printf-style overload expands "%d %s" with 12 and "OK" into "Version 12 OK".
  messageBox(mfInformation, "Version %d %s", 12, "OK");
  EXPECT_TRUE(shown);
}

// With maxLen 5 the line holds 4 characters plus the terminator, so typing "abcdefg" keeps "abcd".
TEST_F(TvTest, InputLineKeepsAtMostMaxLenMinusOneCharacters) {
  auto *d = new TDialog(TRect(0, 0, 40, 8), "Input");
  auto *line = new TInputLine(TRect(2, 2, 30, 3), 5);
  d->insert(line);
  d->insert(new TButton(TRect(2, 4, 12, 6), "O~K~", cmOK, bfDefault));
  // selectNext(false) focuses the first selectable view, here the input line.
  d->selectNext(false);
  EXPECT_EQ(d->current, line);
  test::pushText("abcdefg");
  test::pushKey(kbEnter);
  EXPECT_EQ(TProgram::deskTop->execView(d), cmOK);
  // Pre-filling with 'x' makes STREQ prove that getData wrote the terminator within the 5 bytes.
  char buf[5];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(line->dataSize(), 5);
  line->getData(buf);
  EXPECT_STREQ(buf, "abcd");
  // setData never takes more than maxLen-1 characters either
  char longText[] = "0123456789";
  // Ten characters offered, four kept: "0123".
  line->setData(longText);
  EXPECT_STREQ(line->data, "0123");
  TObject::destroy(d);
}

// Trace: "hello" is selected, so typing "abc" replaces it. Home then Del gives "bc". End then Back
// gives "b". Left puts the cursor before 'b', and "X" gives "Xb". Esc closes the dialog but the
// typed text stays in data.
TEST_F(TvTest, InputLineEditingKeys) {
  auto *d = new TDialog(TRect(0, 0, 40, 8), "Input");
  auto *line = new TInputLine(TRect(2, 2, 30, 3), 20);
  d->insert(line);
  d->selectNext(false);
  char init[] = "hello";
  line->setData(init);
  // text is selected: typing replaces it
  test::pushText("abc");
  test::pushKey(kbHome);
  test::pushKey(kbDel);
  test::pushKey(kbEnd);
  test::pushKey(kbBack);
  test::pushKey(kbLeft);
  test::pushText("X");
  test::pushKey(kbEsc);
  TProgram::deskTop->execView(d);
  EXPECT_STREQ(line->data, "Xb");
  TObject::destroy(d);
}

TEST_F(TvTest, RadioButtonsGetAndSetData) {
  auto *d = new TDialog(TRect(0, 0, 40, 10), "Change device");
  auto *rb = new TRadioButtons(TRect(3, 2, 37, 6),
                               new TSItem("BCR", new TSItem("HHT", new TSItem("JVK", new TSItem("MZN", nullptr)))));
  d->insert(rb);
  d->insert(new TButton(TRect(17, 7, 27, 9), "O~K~", cmOK, bfDefault));
  d->insert(new TButton(TRect(28, 7, 38, 9), "Cancel", cmCancel, bfNormal));
  d->selectNext(false);
  EXPECT_EQ(d->current, rb);
  // Value 2 is the third item, JVK. Down then moves to MZN, so getData returns 3.
  ushort v = 2;
  rb->setData(&v);
  EXPECT_EQ(rb->value, 2);
  bool marked = false;
  test::pushAction([&] {
    TPoint p = test::find("JVK");
    marked = p.x >= 0 && test::charAt(p.x - 3, p.y) == 0x07;   // "(•) JVK"
  });
  test::pushKey(kbDown);   // moves to MZN
  test::pushKey(kbEnter);
  EXPECT_EQ(TProgram::deskTop->execView(d), cmOK);
  EXPECT_TRUE(marked);
  ushort out = 0xFFFF;
  rb->getData(&out);
  EXPECT_EQ(out, 3);
  // The whole group's data is a single ushort.
  EXPECT_EQ(rb->dataSize(), sizeof(ushort));
  TObject::destroy(d);
}

// The value is a bit mask. Space toggles the focused first item (bit 0) and Alt-W toggles the
// second (bit 1), so 1 | 2 = 3.
TEST_F(TvTest, CheckBoxesToggleBits) {
  auto *d = new TDialog(TRect(0, 0, 40, 10), "Find");
  auto *cb = new TCheckBoxes(TRect(3, 2, 35, 4), new TSItem("~C~ase sensitive", new TSItem("~W~hole words only", nullptr)));
  d->insert(cb);
  d->selectNext(false);
  test::pushText(" ");       // first item
  test::pushKey(kbAltW);     // second item by its hot key
  test::pushKey(kbEsc);
  TProgram::deskTop->execView(d);
  EXPECT_EQ(cb->value, 3);
  TObject::destroy(d);
}

TEST_F(TvTest, TabOrderIsInsertionOrderAndDataFollowsIt) {
  auto *d = new TDialog(TRect(0, 0, 50, 12), "Order");
  auto *a = new TInputLine(TRect(3, 2, 20, 3), 10);
  auto *rb = new TRadioButtons(TRect(3, 4, 20, 6), new TSItem("~O~ne", new TSItem("~T~wo", nullptr)));
  auto *b = new TInputLine(TRect(3, 7, 20, 8), 10);
  auto *ok = new TButton(TRect(30, 2, 40, 4), "O~K~", cmOK, bfDefault);
  d->insert(a);
  d->insert(rb);
  d->insert(b);
  d->insert(ok);
  d->selectNext(false);
  std::vector<TView *> order;
  // Each action records the focus before the next Tab. The fourth Tab wraps from ok back to a, so
  // the fifth recorded view is a.
  for (int i = 0; i < 5; ++i) {
    test::pushAction([&] { order.push_back(d->current); });
    test::pushKey(kbTab);
  }
  test::pushKey(kbShiftTab);
  test::pushAction([&] { order.push_back(d->current); });
  test::pushKey(kbEsc);
  TProgram::deskTop->execView(d);
  // The last Tab left rb focused, and Shift-Tab brought focus back to a before the final record.
  std::vector<TView *> expected = {a, rb, b, ok, a, a};   // the last Tab went on to rb
  EXPECT_EQ(order, expected);
  // data record: a (10 bytes), rb (ushort), b (10 bytes)
  struct {
    char a[10];
    ushort r;
    char b[10];
  } rec{"first", 1, "second"};
  // Fields follow insertion order and the button adds no data, so the size is 10 + 2 + 10 = 22
  // bytes.
  EXPECT_EQ(d->dataSize(), sizeof rec);
  d->setData(&rec);
  EXPECT_STREQ(a->data, "first");
  EXPECT_EQ(rb->value, 1);
  EXPECT_STREQ(b->data, "second");
  TObject::destroy(d);
}

// "yk" holds the hot letters of Yes and OK. With focus in the line they are typed as text, and
// Enter still reaches the default button OK even though Yes was inserted first.
TEST_F(TvTest, EnterPressesDefaultButtonWhileFocusIsInInputLine) {
  auto *d = new TDialog(TRect(0, 0, 40, 10), "D");
  auto *line = new TInputLine(TRect(3, 2, 20, 3), 10);
  d->insert(line);
  d->insert(new TButton(TRect(3, 5, 13, 7), "~Y~es", cmYes, bfNormal));
  d->insert(new TButton(TRect(15, 5, 25, 7), "O~K~", cmOK, bfDefault));
  d->selectNext(false);
  test::pushText("yk");   // letters go to the input line, not to the buttons
  test::pushKey(kbEnter);
  EXPECT_EQ(TProgram::deskTop->execView(d), cmOK);
  EXPECT_STREQ(line->data, "yk");
  TObject::destroy(d);
}

// The label's hot key moves focus to the control it is linked to, not to the label.
TEST_F(TvTest, LabelHotKeyFocusesItsControl) {
  auto *d = new TDialog(TRect(0, 0, 40, 10), "D");
  auto *first = new TInputLine(TRect(3, 2, 20, 3), 10);
  auto *second = new TInputLine(TRect(3, 5, 20, 6), 10);
  d->insert(first);
  d->insert(second);
  d->insert(new TLabel(TRect(2, 4, 12, 5), "~S~econd", second));
  d->selectNext(false);
  TView *focused = nullptr;
  test::pushKey(kbAltS);
  test::pushAction([&] { focused = d->current; });
  test::pushKey(kbEsc);
  TProgram::deskTop->execView(d);
  EXPECT_EQ(focused, second);
  TObject::destroy(d);
}

TEST_F(TvTest, StaticTextCentresAndBreaksLines) {
  auto *d = new TDialog(TRect(0, 0, 39, 13), "About");
  d->options |= ofCentered;
  d->insert(new TStaticText(TRect(6, 2, 33, 9),
                            "\003BCR download program\n\003\n\003Version WQRV0412\n\003\n"
                            "\003Quorvex Instruments Limited"));
  d->insert(new TStaticText(TRect(2, 9, 14, 12), "left aligned words wrap here"));
  TProgram::deskTop->insert(d);
  // The text view is 33 - 6 = 27 columns wide. A leading \003 centres a line, and each "\003\n"
  // adds an empty line.
  TPoint o = d->makeGlobal({6, 2});
  // 27 wide: "BCR download program" (20) starts at 3
  EXPECT_EQ(test::find("BCR download program"), (TPoint{o.x + 3, o.y}));
  // "Version WQRV0412" has 16 characters, so it starts at (27 - 16) / 2 = 5, two rows down after
  // the empty line.
  EXPECT_EQ(test::find("Version WQRV0412"), (TPoint{o.x + 5, o.y + 2}));
  // The last line has 27 characters, fills the width and starts at 0.
  EXPECT_EQ(test::find("Quorvex Instruments Limited"), (TPoint{o.x, o.y + 4}));
  // This view is 12 wide. "left aligned" fills it exactly, so the following words wrap onto the
  // next two rows.
  TPoint w = d->makeGlobal({2, 9});
  EXPECT_EQ(test::find("left aligned"), (TPoint{w.x, w.y}));
  EXPECT_EQ(test::find("words wrap"), (TPoint{w.x, w.y + 1}));
  EXPECT_EQ(test::find("here"), (TPoint{w.x, w.y + 2}));
  TObject::destroy(d);
}

TEST_F(TvTest, DialogIsGreyAndWindowBlue) {
  auto *d = new TDialog(TRect(0, 0, 30, 8), "Grey");
  TProgram::deskTop->insert(d);
  TPoint p = d->makeGlobal({5, 3});
  // Only the dialog's interior attribute is checked here; for the window, only the background
  // nibble is.
  EXPECT_EQ(test::attrAt(p.x, p.y), 0x70);
  TObject::destroy(d);
  auto *w = new TWindow(TRect(0, 0, 30, 8), "Blue", 1);
  TProgram::deskTop->insert(w);
  p = w->makeGlobal({0, 0});
  EXPECT_EQ(test::attrAt(p.x, p.y) & 0xF0, 0x10);
  EXPECT_TRUE(test::contains("Blue"));
  TObject::destroy(w);
  EXPECT_FALSE(test::contains("Blue"));
}

TEST_F(TvTest, PaletteEntryCanBeChanged) {
  class MonitorDialog : public TDialog {
  public:
    // TWindowInit is a virtual base of TDialog, so the most-derived class must construct it with
    // the frame maker.
    MonitorDialog() : TWindowInit(&TDialog::initFrame), TDialog(TRect(5, 5, 70, 20), "RS232 data") {}
    TPalette &getPalette() const override {
      // The static palette is built once, on the first call, as a modified copy, and is then
      // shared by every MonitorDialog.
      static TPalette p = [this] {
        TPalette q(TDialog::getPalette());   // a copy
        q[6] = 0x32;
        return q;
      }();
      return p;
    }
  };
  auto *d = new MonitorDialog;
  auto *text = new TStaticText(TRect(1, 1, 20, 2), "abc");
  d->insert(text);
  TProgram::deskTop->insert(d);
  // Static text colour 1 maps through entry 6 of the dialog palette, now 0x32, to 0x1F.
  EXPECT_EQ(text->getColor(1), 0x1F);       // input line colours
  // A plain dialog still reports 0x25, so only the copy was changed.
  EXPECT_EQ(TDialog(TRect(0, 0, 10, 5), "x").getPalette()[6], 0x25);   // the original is unchanged
  TObject::destroy(d);
}

TEST_F(TvTest, WindowZoomAndCloseCommands) {
  auto *w = new TWindow(TRect(5, 5, 30, 15), "Win", 1);
  TProgram::deskTop->insert(w);
  // The command is sent to the application, which passes it on to the focused window. A second
  // zoom restores the bounds it had before.
  message(TProgram::application, evCommand, cmZoom, nullptr);
  EXPECT_EQ(w->getBounds(), TProgram::deskTop->getExtent());
  message(TProgram::application, evCommand, cmZoom, nullptr);
  EXPECT_EQ(w->getBounds(), TRect(5, 5, 30, 15));
  message(TProgram::application, evCommand, cmClose, nullptr);
  EXPECT_FALSE(test::contains("Win"));
}

// The queued resize is handled inside run before Alt-X ends it. The desktop becomes 100 x 28, two
// rows shorter than the screen, and the status line moves to row 29.
TEST_F(TvTest, ResizeFollowsGrowModes) {
  test::pushResize(100, 30);
  test::pushKey(kbAltX);
  app->run();
  EXPECT_EQ(TScreen::screenWidth, 100);
  EXPECT_EQ(TProgram::deskTop->size, (TPoint{100, 28}));
  EXPECT_TRUE(test::row(29).find("Alt-X Exit") != std::string::npos);
}

TEST_F(TvTest, HistoryListOpensWithDownAndFillsTheLine) {
  clearHistory();
  historyAdd(10, "first");
  historyAdd(10, "second");
  // Re-adding an entry moves it to the newest end, so the count stays 2 and index 1 is the newest.
  historyAdd(10, "first");   // moves to the end, no duplicate
  EXPECT_EQ(historyCount(10), 2);
  EXPECT_STREQ(historyStr(10, 1), "first");
  auto *d = new TDialog(TRect(0, 0, 40, 14), "Find");
  auto *line = new TInputLine(TRect(3, 3, 32, 4), 80);
  d->insert(line);
  d->insert(new THistory(TRect(32, 3, 35, 4), line, 10));
  d->insert(new TButton(TRect(14, 10, 24, 12), "O~K~", cmOK, bfDefault));
  d->selectNext(false);
  bool listShown = false;
  // The list opens newest first, with "first" on top; the second Down then moves onto "second".
  test::pushKey(kbDown);   // opens the list: newest first
  test::pushAction([&] { listShown = test::contains("first") && test::contains("second"); });
  test::pushKey(kbDown);
  test::pushKey(kbEnter);  // takes "second"
  test::pushKey(kbEnter);  // OK
  EXPECT_EQ(TProgram::deskTop->execView(d), cmOK);
  EXPECT_TRUE(listShown);
  EXPECT_STREQ(line->data, "second");
  EXPECT_FALSE(test::queueRanDry());
  TObject::destroy(d);
  // On OK the chosen text becomes the newest history entry.
  EXPECT_STREQ(historyStr(10, historyCount(10) - 1), "second");   // recorded on OK
}

TEST_F(TvTest, TileAndCascadeUseTheWholeDesktop) {
  std::vector<TWindow *> ws;
  for (int i = 0; i < 3; ++i) {
    auto *w = new TWindow(TRect(i, i, 30 + i, 10 + i), "W", static_cast<short>(i + 1));
    w->options |= ofTileable;
    TProgram::deskTop->insert(w);
    ws.push_back(w);
  }
  TRect area = TProgram::deskTop->getExtent();
  TProgram::deskTop->tile(area);
  int cells = 0;
  for (auto *w : ws) {
    TRect b = w->getBounds();
    TRect in = b;
    in.intersect(area);
    EXPECT_EQ(in, b);
    cells += (b.b.x - b.a.x) * (b.b.y - b.a.y);
    for (auto *o : ws)
      if (o != w) {
        TRect x = o->getBounds();
        x.intersect(b);
        EXPECT_TRUE(x.isEmpty());
      }
  }
  // No overlaps and a total of 80 * 23 = 1840 cells mean the tiles cover the whole desktop.
  EXPECT_EQ(cells, area.b.x * area.b.y);
  TProgram::deskTop->cascade(area);
  // the bottom window at the corner, each one above it one step in
  EXPECT_EQ(ws[0]->getBounds(), TRect(0, 0, 80, 23));
  // ws[0] was inserted first and lies at the bottom, filling the whole area; ws[2] sits two steps
  // in.
  EXPECT_EQ(ws[2]->getBounds(), TRect(2, 2, 80, 23));
  for (auto *w : ws) TObject::destroy(w);
}

TEST_F(TvTest, ScreenModeWordIsKept) {
  ushort mode = TScreen::screenMode;
  app->setScreenMode(mode | smFont8x8);
  EXPECT_TRUE(TScreen::screenMode & smFont8x8);
  // The mode flag is stored, but the height stays 25 and the status line is still drawn.
  EXPECT_EQ(TScreen::screenHeight, 25);   // a terminal keeps its rows
  EXPECT_TRUE(test::contains("Alt-X Exit"));
  app->setScreenMode(mode & ~smFont8x8);
  EXPECT_FALSE(TScreen::screenMode & smFont8x8);
}
