// Windows and boxes when the terminal changes size.
#include "tv_fixture.h"

using namespace tv;

namespace {

// One resize case. The box starts on the 80 x 25 screen and is checked after the terminal becomes
// width x height.
struct Placement {
  const char *name;
  TRect bounds;        // on the 80 x 23 desktop
  ushort options;      // ofCentered or 0
  int width, height;   // the terminal afterwards
  TRect expected;      // on the new desktop
};

// Each case first resizes back to 80 x 25 and only then inserts the box, so every start is the
// same. The desktop is two rows shorter than the terminal. For example, a centred 40 x 9 box on a
// 60 x 18 terminal (a 60 x 16 desktop) goes to ((60-40)/2, (16-9)/2) = (10, 3). A 35-wide box
// ending at 40 on a 36-wide desktop shifts left by 4, to x = 1.
TEST_F(TvTest, WindowsAfterAResize) {
  const Placement cases[] = {
      {"centred box re-centred when shrinking", TRect(20, 7, 60, 16), ofCentered, 60, 18, TRect(10, 3, 50, 12)},
      {"centred box re-centred when growing", TRect(20, 7, 60, 16), ofCentered, 120, 40, TRect(40, 14, 80, 23)},
      {"box moves back until its right edge shows", TRect(5, 5, 40, 10), 0, 36, 14, TRect(1, 5, 36, 10)},
      {"box moves up until its bottom edge shows", TRect(5, 10, 40, 20), 0, 80, 16, TRect(5, 4, 40, 14)},
      {"box wider than the desktop starts at its left edge", TRect(20, 2, 70, 8), 0, 40, 25, TRect(0, 2, 50, 8)},
      {"box that still fits stays", TRect(5, 5, 40, 10), 0, 50, 20, TRect(5, 5, 40, 10)},
      {"box left of the desktop stays there", TRect(-5, 2, 20, 8), 0, 60, 18, TRect(-5, 2, 20, 8)},
      {"a box filling the desktop keeps filling it", TRect(0, 0, 80, 23), 0, 100, 30, TRect(0, 0, 100, 28)},
      {"a box filling the desktop shrinks with it", TRect(0, 0, 80, 23), 0, 60, 18, TRect(0, 0, 60, 16)},
  };
  for (const Placement &c : cases) {
    SCOPED_TRACE(c.name);
    test::reset();
    test::pushResize(80, 25);
    test::pushKey(kbAltX);
    // run only returns after Alt-X, so the action reads the bounds while the new size is in
    // effect.
    app->run();   // back to 80 x 25
    auto *d = new TDialog(c.bounds, "Box");
    d->options |= c.options;
    TProgram::deskTop->insert(d);
    test::reset();
    TRect seen;
    test::pushResize(c.width, c.height);
    test::pushAction([&] { seen = d->getBounds(); });
    test::pushKey(kbAltX);
    app->run();
    EXPECT_EQ(seen, c.expected) << seen.a.x << "," << seen.a.y << " " << seen.b.x << "," << seen.b.y;
    TObject::destroy(d);
  }
}

TEST_F(TvTest, MessageBoxCentredAgainAfterAResize) {
  TPoint before{-1, -1}, after{-1, -1};
  test::pushAction([&] { before = test::find(" Error "); });
  test::pushResize(50, 15);
  test::pushAction([&] { after = test::find(" Error "); });
  test::pushKey(kbEsc);
  // messageBox runs its own modal loop, which uses the queued actions, resize and Esc. " Error "
  // is 7 wide: (40-7)/2 = 16. At 80 x 25 the box starts at column (80-40)/2 = 20 and desktop row
  // (23-9)/2 = 7. At 50 x 15 it starts at (50-40)/2 = 5 and row (13-9)/2 = 2.
  messageBox("Device does not respond.", mfError | mfOKButton);
  // 40 x 9 on the desktop below the menu bar; " Error " centred in its top row
  EXPECT_EQ(before, (TPoint{20 + 16, 1 + 7}));
  EXPECT_EQ(after, (TPoint{5 + 16, 1 + 2}));
}

}  // namespace
