// A program under test in a detached tmux session of a fixed size: keys in,
// screen text out. Each session has its own tmux server (socket in its own
// temporary directory), so tests never see each other or the user's tmux.
//
//   TmuxSession s({.program = DOWNLOAD_BIN, .env = {{"COM1", pty}}});
//   ASSERT_TRUE(s.start()) << s.error();
//   ASSERT_TRUE(s.wait_for("Alt-X")) << s.capture();
//   s.send_keys({"M-s", "d"});          // tmux key names: M-x, F10, Enter, Escape, Tab
//   s.send_text("C:\\WORK");            // literal characters
//   ASSERT_TRUE(s.wait_for_exit());
//
// The program is copied into a fresh directory (program_dir()) and started
// there, so the files it keeps beside itself (DOWNLOAD.SET) land in that
// directory and nowhere else.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class TmuxSession {
public:
  struct Options {
    std::string program;                   // the binary to copy and run
    std::string program_name = "download"; // its name in program_dir()
    std::vector<std::string> args;         // arguments after the program name
    std::vector<std::pair<std::string, std::string>> env;  // extra environment
    std::string start_dir;                 // current directory; empty: program_dir()
    // Runs the program through this command, e.g. setpriv to start it as an
    // unprivileged user; program_dir() is then open to every user.
    std::vector<std::string> wrapper;
    int width = 80;
    int height = 25;
  };

  explicit TmuxSession(Options options);
  ~TmuxSession();  // kills the session and removes program_dir() (unless KEEP_E2E_DIR is set)
  TmuxSession(const TmuxSession &) = delete;
  TmuxSession &operator=(const TmuxSession &) = delete;

  // Makes program_dir(), copies the program, starts the session.
  bool start();
  // Starts the program again in the same directory (after it ended), e.g. to
  // see what it kept from the last run.
  bool restart();
  const std::string &error() const { return error_; }
  const std::string &program_dir() const { return dir_; }

  // tmux key names, one key each ("M-x", "F10", "M-F1", "Enter", "Escape", "a").
  bool send_keys(const std::vector<std::string> &keys);
  // Characters typed as they stand.
  bool send_text(const std::string &text);
  // Resizes the window, as a user dragging the terminal's edge would.
  bool resize(int width, int height);

  // The visible screen, one line per row (trailing blanks removed by tmux).
  std::string capture();
  // Polls the screen until text shows (true) or timeout_ms passes (false).
  bool wait_for(const std::string &text, int timeout_ms = 5000);
  // Polls until text is gone from the screen.
  bool wait_for_gone(const std::string &text, int timeout_ms = 5000);
  // True once the program has ended; exit_status() then gives its status.
  bool exited();
  bool wait_for_exit(int timeout_ms = 5000);
  int exit_status();
  std::string status_file() const;  // where the program's exit status is written

  // Process id of the program in the pane (-1 when unknown).
  int pane_pid();

  // Ends the session (and the program) at once.
  void kill();

private:
  bool launch();
  // Runs tmux with this session's socket; output in *out when given.
  bool tmux(const std::vector<std::string> &args, std::string *out = nullptr);

  Options options_;
  std::string dir_;
  std::string socket_;
  std::string error_;
  bool running_ = false;
  int launches_ = 0;
};

}  // namespace test_support
