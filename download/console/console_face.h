// The command-line face: every message one line on stderr, progress texts on
// stderr (in place on a terminal, one line per whole 10 % otherwise), replies
// on stdout, questions answered without waiting for anybody.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "shell/face.h"

struct ConsoleSettings {
  bool terminal = false;  // stderr is a terminal: progress updated in place
  bool quiet = false;     // no progress, no notices of success
  bool yes = false;       // questions a command needs answered Yes are
};

class ConsoleFace : public Face {
public:
  ConsoleFace(ConsoleSettings settings, std::FILE *out, std::FILE *err);
  ~ConsoleFace() override;

  unsigned short Message(const char *text, uint16_t options) override;
  unsigned short MessageSized(int16_t, int16_t, const char *text, uint16_t options) override {
    return Message(text, options);
  }
  void Reply(const TRect &bounds, uint16_t options, const char *text) override;
  unsigned short Ask(const Question &question) override;
  std::unique_ptr<ProgressView> OpenProgress(const char *text) override;
  void ErrorSignal() override {}
  void DoneSignal() override { completed_ = true; }
  void LeaveScreen() override;
  void ReturnToScreen() override {}

  // A failure was reported (error or warning, a declined question).
  bool failed() const { return failed_; }
  // The command showed its result or ran to its end.
  bool completed() const { return completed_; }
  // 0 completed without failure, else 1 (saying so when nothing else did).
  int Status();

  // Shown by a progress view; one text of the operation.
  void ShowProgress(const char *text);
  void EndProgress();

private:
  void Line(const std::string &text);  // "download: text" on stderr

  ConsoleSettings settings_;
  std::FILE *out_, *err_;
  bool failed_ = false;
  bool completed_ = false;
  std::string last_progress_;
  int last_tenth_ = -1;  // the whole 10 % of the last percentage line
  size_t open_line_ = 0; // length of the progress line left open on a terminal
};

// One line of a (possibly multi-line) text: line breaks become blanks, control
// characters go.
std::string FlatText(const char *text);
