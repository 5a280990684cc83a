// download in tmux: frames in every locale, boxes that follow a resize, and
// a monitor that uses a large window whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "devsim_process.h"
#include "support/download_e2e_fixture.h"
#include "support/tmux_session.h"

using test_support::TmuxSession;

namespace {

std::vector<std::string> Rows(const std::string &screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

// Row and column (in bytes) of the first row holding text; {-1, -1} if none.
std::pair<int, int> Find(const std::string &screen, const std::string &text) {
  std::vector<std::string> rows = Rows(screen);
  for (size_t y = 0; y < rows.size(); ++y) {
    const size_t x = rows[y].find(text);
    if (x != std::string::npos) return {static_cast<int>(y), static_cast<int>(x)};
  }
  return {-1, -1};
}

class ScreenE2E : public test_support::DownloadE2EFixture {
protected:
  ScreenE2E() : DownloadE2EFixture("e2e_screen_") {}
  // The C locale: tmux shows the terminal's line-drawing characters by their
  // ASCII keys ('l' upper-left corner, 'q' line, 'a' checkerboard), so
  // positions can be counted in bytes.
  TmuxSession::Options options(const std::string &locale = "C") const {
    TmuxSession::Options o = DownloadE2EFixture::options();
    o.env.push_back({"LANG", locale});
    o.env.push_back({"LC_ALL", locale});
    return o;
  }
};

TEST_F(ScreenE2E, FramesDesktopAndScrollBarsInEveryLocale) {
  struct Case {
    const char *locale;
    std::string desktop;     // one cell of the desktop pattern
    std::string top_left;    // the file dialog's frame: corner, line, close icon
    std::string scroll_bar;  // the start of its file list's scroll bar
  };
  const Case cases[] = {
      {"C", "a", "lq[*]qqq", "<aaa"},
      {"C.UTF-8", "\u2591", "\u2554\u2550[\u25a0]\u2550\u2550\u2550", "\u25c4\u2593\u2593\u2593"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale);
    TmuxSession s(options(c.locale));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
    std::string desktop_row;
    for (int i = 0; i < 80; ++i) desktop_row += c.desktop;
    EXPECT_EQ(Rows(s.capture()).at(1), desktop_row) << s.capture();

    ASSERT_TRUE(s.send_keys({"M-d"}));
    ASSERT_TRUE(s.wait_for("Download file")) << s.capture();
    const std::string screen = s.capture();
    const auto title = Find(screen, " Download file ");
    ASSERT_GE(title.first, 0) << screen;
    EXPECT_NE(Rows(screen)[title.first].find(c.top_left), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.scroll_bar), std::string::npos) << screen;
    EXPECT_NE(screen.find("OK"), std::string::npos) << screen;       // the buttons
    EXPECT_NE(screen.find("Cancel"), std::string::npos) << screen;
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_gone("Download file")) << s.capture();
    s.send_keys({"M-x"});
    ASSERT_TRUE(s.wait_for_exit()) << s.capture();
  }
}

// The top-left corner of the box whose frame shows title, found after a
// resize to width x height, must be where the box is centred on the desktop
// (rows 1 .. height-2).
void ExpectCentred(TmuxSession &s, const std::string &title, int box_w, int box_h, int width, int height) {
  const int x = (width - box_w) / 2, y = 1 + (height - 2 - box_h) / 2;
  std::string screen;
  bool placed = false;
  for (int tries = 0; tries < 50 && !placed; ++tries) {
    screen = s.capture();
    const auto at = Find(screen, " " + title + " ");
    placed = at.first == y && Rows(screen)[at.first].size() > static_cast<size_t>(x) &&
             Rows(screen)[at.first][x] == 'l' && Rows(screen)[at.first].find('k') == static_cast<size_t>(x + box_w - 1);
    if (!placed) usleep(40000);
  }
  EXPECT_TRUE(placed) << width << "x" << height << " wants the corner at " << x << "," << y << "\n" << screen;
}

TEST_F(ScreenE2E, CentredBoxesAreCentredAgainAfterAResize) {
  struct Case {
    const char *name;
    bool missing_port;  // the start-up error box
    std::vector<std::string> keys;
    std::string title;
    int w, h;
  };
  const Case cases[] = {
      {"error box", true, {}, "Error", 60, 10},  // wide enough for the device and the reason
      {"About dialog", false, {"M-a", "a"}, "About", 39, 13},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession::Options o = options();
    if (c.missing_port) o.env.push_back({"COM1", (work_ / "no-such-port").string()});
    TmuxSession s(o);
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
    for (const std::string &k : c.keys) s.send_keys({k});
    ASSERT_TRUE(s.wait_for(" " + c.title + " ")) << s.capture();
    ExpectCentred(s, c.title, c.w, c.h, 80, 25);
    ASSERT_TRUE(s.resize(60, 18)) << s.error();
    ExpectCentred(s, c.title, c.w, c.h, 60, 18);
    ASSERT_TRUE(s.resize(100, 30)) << s.error();
    ExpectCentred(s, c.title, c.w, c.h, 100, 30);
    s.kill();
  }
}

TEST_F(ScreenE2E, ResizeWhileADownloadAsksToRepeat) {
  // The progress window (5,5,40,10) stays up behind "Upload file again?"
  // (7,9,36,17); on a 38 x 14 terminal both move back onto the desktop.
  DevsimProcess sim("bcr");
  ASSERT_TRUE(sim.started()) << sim.error();
  TmuxSession::Options o = options();
  o.env.push_back({"COM1", sim.path()});
  TmuxSession s(o);
  ASSERT_TRUE(s.start()) << s.error();
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  s.send_keys({"M-d"});
  ASSERT_TRUE(s.wait_for("Download file")) << s.capture();
  s.send_text(SAMPLES_DIR "/demo.s2");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Upload file again?", 15000)) << s.capture();
  ASSERT_TRUE(s.resize(38, 14)) << s.error();
  std::string screen;
  bool placed = false;
  for (int tries = 0; tries < 50 && !placed; ++tries) {
    screen = s.capture();
    const std::vector<std::string> rows = Rows(screen);
    // Information: columns 3..37, rows 6..10 (its title is behind the dialog);
    // Upload file again?: columns 7..35, rows 5..12.
    auto at = [&](int y, int x) { return y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size()) ? rows[y][x] : ' '; };
    placed = at(6, 3) == 'l' && at(6, 37) == 'k' && at(10, 3) == 'm' && at(10, 37) == 'j' &&
             Find(screen, "Upload file again?").first == 5 && at(5, 7) == 'l' && at(5, 35) == 'k' &&
             at(12, 7) == 'm' && at(12, 35) == 'j';
    if (!placed) usleep(40000);
  }
  EXPECT_TRUE(placed) << screen;
  s.kill();
}

TEST_F(ScreenE2E, MonitorUsesAWholeLargeWindow) {
  // 200 x 60: a zoomed monitor has 198 x 56 cells. Lines of 150 characters
  // need far more than the classic 4080-byte queue to fill it.
  struct Case {
    const char *name;
    int start_w, start_h;
  };
  const Case cases[] = {{"started large", 200, 60}, {"grown after opening", 80, 25}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession::Options o = options();
    o.width = c.start_w;
    o.height = c.start_h;
    TmuxSession s(o);
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
    s.send_keys({"M-F4"});
    ASSERT_TRUE(s.wait_for("RS232 data")) << s.capture();
    if (c.start_w != 200) {
      ASSERT_TRUE(s.resize(200, 60)) << s.error();
      ASSERT_TRUE(s.wait_for(std::string(150, 'q'))) << s.capture();  // the wider frame
    }
    std::string lines;
    for (int i = 0; i < 100; ++i) {
      char head[16];
      std::snprintf(head, sizeof head, "line %03d ", i);
      lines += head + std::string(141, static_cast<char>('a' + i % 26)) + "\n";
    }
    size_t done = 0;
    while (done < lines.size()) {
      ssize_t n = ::write(com_.master_fd(), lines.data() + done, lines.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else usleep(10000);
    }
    // 101 lines (the last one empty) in 56 rows: lines 045 .. 099 and the cursor row.
    ASSERT_TRUE(s.wait_for("line 099")) << s.capture();
    const std::string screen = s.capture();
    EXPECT_EQ(Find(screen, "line 045").first, 2) << screen;
    EXPECT_EQ(Find(screen, "line 099").first, 56) << screen;
    EXPECT_EQ(Find(screen, "line 044").first, -1) << screen;
    s.kill();
  }
}

}  // namespace

namespace {

TEST_F(ScreenE2E, ResizedWhileInTheDosShell) {
  // The program sleeps in the child shell when the terminal changes size; on
  // its return the whole screen must fit the new size.
  TmuxSession s(options());
  ASSERT_TRUE(s.start()) << s.error();
  ASSERT_TRUE(s.wait_for("Device: Bar Code Reader")) << s.capture();
  EnterEditor(s);
  ASSERT_TRUE(s.wait_for("F2 Save")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-f", "d"}));  // File > DOS shell
  ASSERT_TRUE(s.wait_for("Type EXIT to return...")) << s.capture();
  ASSERT_TRUE(s.resize(100, 30)) << s.error();
  ASSERT_TRUE(s.send_text("exit\n"));
  ASSERT_TRUE(s.wait_for("F2 Save")) << s.capture();
  bool fits = false;
  std::string screen;
  for (int tries = 0; tries < 50 && !fits; ++tries) {
    screen = s.capture();
    const std::vector<std::string> rows = Rows(screen);
    // the status line on the last row, the desktop pattern across the full width
    fits = rows.size() == 30 && rows[29].find("F2 Save") != std::string::npos &&
           rows[1] == std::string(100, 'a');
    if (!fits) usleep(40000);
  }
  EXPECT_TRUE(fits) << screen;
  s.kill();
}

}  // namespace
