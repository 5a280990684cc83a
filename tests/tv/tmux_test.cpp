// The ncurses driver on a real terminal (tmux): drawing, keys, a watched
// descriptor, resize and the idle CPU use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <sstream>
#include <gtest/gtest.h>

namespace {

std::string run(const std::string &cmd) {
  std::string out;
  if (FILE *p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

class Tmux {
public:
  Tmux() : socket_("tvtest" + std::to_string(::getpid())) {}
  ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }
  std::string tmux() const { return "tmux -L " + socket_; }
  void start(const std::string &command) {
    run(tmux() + " new-session -d -s t -x 80 -y 25 \"" + command + "\"");
  }
  void keys(const std::string &k) { run(tmux() + " send-keys -t t " + k); }
  std::string screen() { return run(tmux() + " capture-pane -t t -p"); }
  // waits until the screen shows text (or about two seconds pass)
  bool waitFor(const std::string &text) {
    for (int i = 0; i < 40; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

private:
  std::string socket_;
};

}  // namespace

TEST(TerminalDriver, KeysDrawingWatchedDescriptorAndResize) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux not installed";
  std::string fifo = "/tmp/tvtest_fifo_" + std::to_string(::getpid());
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Tmux t;
  t.start(std::string("TERM=xterm-256color ") + TV_DEMO + " " + fifo);
  ASSERT_TRUE(t.waitFor("Alt-X Exit"));
  EXPECT_TRUE(t.waitFor("Demo  Window"));
  // keep a writer open so the fifo does not hang up
  int w = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);

  t.keys("M-d");   // ESC-prefixed Alt letter opens the menu
  EXPECT_TRUE(t.waitFor("Message box   F2"));
  t.keys("Escape");
  t.keys("Escape");
  t.keys("M-F4");  // xterm Alt-F4: the terminal window
  EXPECT_TRUE(t.waitFor("RS232 data"));
  ASSERT_EQ(::write(w, "from the line\n", 14), 14);
  EXPECT_TRUE(t.waitFor("from the line"));   // shown without any key press

  // idle: no CPU used
  std::string pid = run("pgrep -f '" + std::string(TV_DEMO) + " " + fifo + "' | head -1");
  pid.erase(pid.find_last_not_of("\n") + 1);
  auto ticks = [&] {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), {});
    size_t p = s.rfind(')');
    std::istringstream in(p == std::string::npos ? "" : s.substr(p + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
  };
  if (!pid.empty()) {
    long before = ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(ticks() - before, 5);   // clock ticks (1/100 s)
  }

  run(t.tmux() + " resize-window -t t -x 100 -y 30");
  t.keys("F5");   // zoom follows the new size
  EXPECT_TRUE(t.waitFor("═[↕]═╗"));
  t.keys("M-x");
  for (int i = 0; i < 40 && run(t.tmux() + " has-session -t t 2>/dev/null && echo up").find("up") != std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(run(t.tmux() + " has-session -t t 2>/dev/null && echo up"), "");
  ::close(w);
  ::unlink(fifo.c_str());
}
