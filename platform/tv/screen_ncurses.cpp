// The terminal driver: ncurses for output; our own decoder for the input
// bytes (read from stdin), so keys, Alt combinations and the mouse are
// understood the same way on every terminal.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>
#include "dos/stop_signals.h"
#include "tv/detail.h"
#include "tv/keydecode.h"

namespace tv {
namespace {

int wakePipe[2] = {-1, -1};
volatile sig_atomic_t resizePending = 0;

void onWinch(int) {
  resizePending = 1;
  if (wakePipe[1] >= 0) {
    char c = 'w';
    ssize_t r = ::write(wakePipe[1], &c, 1);
    (void)r;
  }
}

// PC colour number -> curses colour number
const short pcToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

const char mouseOn[] = "\033[?1000h\033[?1002h\033[?1006h";
const char mouseOff[] = "\033[?1006l\033[?1002l\033[?1000l";

// A lone ESC is taken as the Esc key after this long without further bytes.
constexpr int escTimeoutMs = 30;
constexpr int mouseAutoMs = 100;
constexpr int doubleClickMs = 400;

// True when the locale's character set has a form for cp.
bool localeShows(char32_t cp) {
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(buf, static_cast<wchar_t>(cp), &state) != static_cast<size_t>(-1);
}

class NcursesDriver : public ScreenDriver {
public:
  NcursesDriver() {
    std::setlocale(LC_ALL, "");
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
      std::fprintf(stderr, "This program needs a terminal.\n");
      std::exit(1);
    }
    detail::refuseUnusableTerminal();
    for (int c = 0; c < 256; ++c) {
      char32_t cp = cp437ToUnicode(static_cast<uchar>(c));
      glyphs_[c] = localeShows(cp) ? cp : 0;
    }
    if (::pipe(wakePipe) == 0) {
      ::fcntl(wakePipe[0], F_SETFL, O_NONBLOCK);
      ::fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
      ::fcntl(wakePipe[0], F_SETFD, FD_CLOEXEC);
      ::fcntl(wakePipe[1], F_SETFD, FD_CLOEXEC);
    }
    setenv("ESCDELAY", "25", 0);
    start();
    struct sigaction sa {};
    sa.sa_handler = onWinch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &oldWinch_);
  }

  ~NcursesDriver() override {
    sigaction(SIGWINCH, &oldWinch_, nullptr);
    stop();
    for (int &fd : wakePipe) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

  int width() override { return cols_; }
  int height() override { return rows_; }

  void flush(const ushort *cells, int w, int h, int curX, int curY, bool block) override {
    if (!active_) return;
    // only cells that changed since the last flush go to ncurses
    if (shownW_ != w || shownH_ != h || shown_.size() != static_cast<size_t>(w) * h) {
      shown_.assign(static_cast<size_t>(w) * h, 0xFFFF);
      shownW_ = w;
      shownH_ = h;
    }
    for (int y = 0; y < h && y < rows_; ++y)
      for (int x = 0; x < w && x < cols_; ++x) {
        ushort c = cells[y * w + x];
        ushort &was = shown_[static_cast<size_t>(y) * w + x];
        if (was == c) continue;
        was = c;
        uchar ch = static_cast<uchar>(c & 0xFF);
        uchar attr = static_cast<uchar>(c >> 8);
        attr_t a = A_NORMAL;
        short pair = pairFor(attr, a);
        if (glyphs_[ch] == 0) {
          mvaddch(y, x, fallbackGlyph(ch) | a | COLOR_PAIR(pair));
          continue;
        }
        wchar_t wc[2] = {static_cast<wchar_t>(glyphs_[ch]), 0};
        cchar_t cc;
        setcchar(&cc, wc, a, pair, nullptr);
        mvadd_wch(y, x, &cc);
      }
    if (curX >= 0 && curX < cols_ && curY >= 0 && curY < rows_) {
      curs_set(block ? 2 : 1);
      move(curY, curX);
    } else {
      curs_set(0);
    }
    refresh();
  }

  bool getEvent(TEvent &ev, int timeoutMs) override {
    ev.what = evNothing;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (resizePending) return false;
      if (decodePending(ev, false)) return finish(ev);
      int wait = timeoutMs;
      if (timeoutMs > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        wait = left > 0 ? static_cast<int>(left) : 0;
      }
      // a partial escape sequence waits only briefly for its rest
      bool partial = !input_.empty();
      if (partial && (wait < 0 || wait > escTimeoutMs)) wait = escTimeoutMs;
      if (mouseButtons_ && (wait < 0 || wait > mouseAutoMs)) wait = mouseAutoMs;
      std::vector<int> fds = watchFds();
      if (wakePipe[0] >= 0) fds.push_back(wakePipe[0]);
      WaitResult r = waitReadable(terminalFd(), fds, wait, &resizePending);
      if (r == WaitResult::interrupted) return false;
      if (r == WaitResult::input) {
        readTerminal();
        continue;
      }
      if (r == WaitResult::watched) {
        drainWake();
        if (resizePending) return false;
        if (anyWatchedReadable()) {
          throttleWatched();
          return false;
        }
        continue;
      }
      // time-out
      if (partial && decodePending(ev, true)) return finish(ev);
      if (mouseButtons_) {
        ev.what = evMouseAuto;
        ev.mouse = MouseEventType();
        ev.mouse.where = lastMouse_;
        ev.mouse.buttons = mouseButtons_;
        return true;
      }
      if (timeoutMs >= 0) return false;
    }
  }

  bool resized() override {
    if (!resizePending) return false;
    resizePending = 0;
    drainWake();
    if (active_) {
      endwin();
      refresh();
      getmaxyx(stdscr, rows_, cols_);
      clearok(curscr, TRUE);
      shown_.clear();
    }
    return true;
  }

  void suspend() override { stop(); }
  // The terminal may have changed size while another program had it: lay
  // the screen out again at the next flush, as after a SIGWINCH.
  void resume() override {
    start();
    resizePending = 1;
  }

  void beep() override {
    if (active_) ::beep();
  }

private:
  void start() {
    if (active_) return;
    if (!screen_) {
      screen_ = newterm(nullptr, stdout, stdin);
      if (!screen_) {
        std::fprintf(stderr, "Cannot use the terminal (TERM=%s).\n",
                     std::getenv("TERM") ? std::getenv("TERM") : "");
        std::exit(1);
      }
      set_term(screen_);
    } else {
      reset_prog_mode();
      refresh();
    }
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    if (has_colors()) {
      start_color();
      colors16_ = COLORS >= 16 && COLOR_PAIRS >= 256;
    }
    getmaxyx(stdscr, rows_, cols_);
    clearok(curscr, TRUE);
    shown_.clear();
    std::fputs(mouseOn, stdout);
    std::fflush(stdout);
    active_ = true;
  }

  void stop() {
    if (!active_) return;
    std::fputs(mouseOff, stdout);
    std::fflush(stdout);
    curs_set(1);
    def_prog_mode();
    endwin();
    active_ = false;
  }

  short pairFor(uchar attr, attr_t &a) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;   // blink bit ignored
    if (!has_colors()) {
      a = (bg > fg) ? A_REVERSE : A_NORMAL;
      return 0;
    }
    int pair;
    if (colors16_) {
      pair = (bg << 4 | fg) + 1;
      if (!pairInit_[pair]) {
        init_pair(static_cast<short>(pair), static_cast<short>(pcToCurses[fg & 7] + (fg & 8)),
                  pcToCurses[bg]);
        pairInit_[pair] = true;
      }
    } else {
      if (fg & 8) a |= A_BOLD;
      pair = (bg << 3 | (fg & 7)) + 1;
      if (!pairInit_[pair]) {
        init_pair(static_cast<short>(pair), pcToCurses[fg & 7], pcToCurses[bg]);
        pairInit_[pair] = true;
      }
    }
    return static_cast<short>(pair);
  }

  // A glyph the locale cannot show: the terminal's line-drawing character
  // where it has one, else plain ASCII.
  chtype fallbackGlyph(uchar ch) {
    Cp437Fallback f = cp437Fallback(ch);
    if (f.acs != 0) {
      chtype acs = NCURSES_ACS(f.acs);
      if (acs & A_ALTCHARSET) return acs;
    }
    return static_cast<chtype>(static_cast<uchar>(f.ascii));
  }

  bool decodePending(TEvent &ev, bool atEnd) {
    while (!input_.empty()) {
      DecodeResult r = decodeInput(input_, ev, atEnd);
      if (r.status == DecodeStatus::incomplete) return false;
      input_.erase(0, std::max<size_t>(r.used, 1));
      if (r.status == DecodeStatus::complete) return true;
    }
    return false;
  }

  bool finish(TEvent &ev) {
    if (ev.what & evMouse) {
      lastMouse_ = ev.mouse.where;
      if (ev.what == evMouseDown) {
        auto now = std::chrono::steady_clock::now();
        bool dbl = ev.mouse.where == lastDown_ &&
                   now - lastDownTime_ < std::chrono::milliseconds(doubleClickMs);
        ev.mouse.doubleClick = dbl;
        ev.mouse.eventFlags = dbl ? meDoubleClick : 0;
        lastDown_ = ev.mouse.where;
        lastDownTime_ = dbl ? std::chrono::steady_clock::time_point{} : now;
        mouseButtons_ = ev.mouse.buttons;
      } else if (ev.what == evMouseUp) {
        mouseButtons_ = 0;
      } else if (ev.what == evMouseMove) {
        ev.mouse.buttons = mouseButtons_;
      }
    }
    return true;
  }

  // A descriptor that stays readable without being read (a hung-up line
  // reports POLLHUP for ever) must not turn the event loop into a busy
  // loop: after many wake-ups in quick succession, pause briefly for keys.
  void throttleWatched() {
    auto now = std::chrono::steady_clock::now();
    if (now - lastWatched_ < std::chrono::milliseconds(2))
      ++quickWakes_;
    else
      quickWakes_ = 0;
    lastWatched_ = now;
    if (quickWakes_ > 50) {
      if (waitReadable(terminalFd(), {}, 10, &resizePending) == WaitResult::input) readTerminal();
      lastWatched_ = std::chrono::steady_clock::now();
    }
  }

  // The terminal while it is there; -1 once it has gone away.
  int terminalFd() const { return terminalGone_ ? -1 : STDIN_FILENO; }

  // Takes what the user typed. A terminal that has gone away (end of file,
  // or an error other than an interruption) stays "readable" for ever: it
  // ends the program as a hang-up does, also when no SIGHUP reaches it (the
  // program is not the terminal's controlling process, or SIGHUP is ignored),
  // and is not waited on again.
  void readTerminal() {
    char buf[256];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      input_.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      terminalGone_ = true;
      dos::request_stop(SIGHUP);
    }
  }

  void drainWake() {
    char buf[64];
    while (wakePipe[0] >= 0 && ::read(wakePipe[0], buf, sizeof buf) > 0) {
    }
  }

  bool anyWatchedReadable() {
    return !watchFds().empty() && waitReadable(-1, watchFds(), 0) == WaitResult::watched;
  }

  SCREEN *screen_ = nullptr;
  bool terminalGone_ = false;
  char32_t glyphs_[256] = {};   // what each code page 437 cell shows; 0: a fallback
  bool active_ = false;
  bool colors16_ = false;
  bool pairInit_[257] = {};
  int rows_ = 25, cols_ = 80;
  std::string input_;
  uchar mouseButtons_ = 0;
  TPoint lastMouse_, lastDown_{-1, -1};
  std::chrono::steady_clock::time_point lastDownTime_;
  std::chrono::steady_clock::time_point lastWatched_;
  int quickWakes_ = 0;
  std::vector<ushort> shown_;   // what ncurses was last given
  int shownW_ = 0, shownH_ = 0;
  struct sigaction oldWinch_ {};
};

}  // namespace

namespace detail {
std::unique_ptr<ScreenDriver> makeNcursesDriver() { return std::make_unique<NcursesDriver>(); }
}  // namespace detail
}  // namespace tv
