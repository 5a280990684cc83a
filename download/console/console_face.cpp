/*
 * Adapts the program's Face interface to a console. Messages become single "download: " lines on
 * stderr, replies go to stdout, questions are answered from the --yes setting, and progress views
 * draw through ShowProgress and EndProgress. The calls record whether a failure or a result was
 * seen. Status turns those flags, plus whether stdout could be flushed, into the exit status.
 */
#include "console/console_face.h"

#include <cstdlib>
#include <cstring>

#include "tv/consts.h"

namespace {

class ConsoleProgress : public ProgressView {
public:
  ConsoleProgress(ConsoleFace &face, const char *text) : face_(face) { face_.ShowProgress(text); }
  ~ConsoleProgress() override { face_.EndProgress(); }
  void ChangeText(const char *text) override { face_.ShowProgress(text); }

private:
  ConsoleFace &face_;
};

// The whole number of an "N % ready" text, -1 for any other text.
int Percentage(const std::string &text) {
  char *end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  // strtol takes the leading number, and the rest must begin with " % ready". So "45 % ready"
  // gives 45 and "ready" gives -1.
  if (end == text.c_str() || std::strncmp(end, " % ready", 8) != 0) return -1;
  return static_cast<int>(n);
}

}  // namespace

std::string FlatText(const char *text) {
  std::string flat;
  for (const char *c = text != nullptr ? text : ""; *c != '\0'; ++c) {
    const unsigned char ch = static_cast<unsigned char>(*c);
    // Runs of blanks and line breaks become one blank and leading ones are dropped: "Loading\n\n
    // file\t" becomes "Loading file".
    if (ch == '\n' || ch == '\r' || ch == '\t' || ch == ' ') {
      if (!flat.empty() && flat.back() != ' ') flat += ' ';
    } else if (ch >= 0x20) {
      flat += static_cast<char>(ch);
    }
  }
  while (!flat.empty() && flat.back() == ' ') flat.pop_back();
  return flat;
}

ConsoleFace::ConsoleFace(ConsoleSettings settings, std::FILE *out, std::FILE *err)
    : settings_(settings), out_(out), err_(err) {}

ConsoleFace::~ConsoleFace() { EndProgress(); }

void ConsoleFace::Line(const std::string &text) {
  // Ending an open progress line first keeps the message from landing on its tail.
  EndProgress();
  std::fprintf(err_, "download: %s\n", text.c_str());
  std::fflush(err_);
}

unsigned short ConsoleFace::Message(const char *text, uint16_t options) {
  const uint16_t kind = options & 3;
  // Warnings and errors are printed even with --quiet; any other kind counts as a result and is
  // silenced by --quiet.
  if (kind == mfWarning || kind == mfError) {
    failed_ = true;
    Line(FlatText(text));
  } else {
    completed_ = true;
    if (!settings_.quiet) Line(FlatText(text));
  }
  return cmCancel;  // as a box without buttons closed with Esc
}

void ConsoleFace::Reply(const TRect &, uint16_t, const char *text) {
  EndProgress();
  std::string lines;
  for (const char *c = text != nullptr ? text : ""; *c != '\0'; ++c)
    if (*c == '\n' || static_cast<unsigned char>(*c) >= 0x20) lines += *c;
  if (!lines.empty() && lines.back() != '\n') lines += '\n';
  std::fputs(lines.c_str(), out_);
  std::fflush(out_);
  completed_ = true;
}

unsigned short ConsoleFace::Ask(const Question &q) {
  // A question whose proceed answer is 0 or equal to the safe one offers no real choice, so it
  // needs no --yes.
  if (q.proceed == 0 || q.proceed == q.safe) return q.safe;
  if (settings_.yes) return q.proceed;
  failed_ = true;
  Line("declined \"" + FlatText(q.text) + "\" (--yes answers Yes)");
  return q.safe;
}

std::unique_ptr<ProgressView> ConsoleFace::OpenProgress(const char *text) {
  return std::make_unique<ConsoleProgress>(*this, text);
}

void ConsoleFace::LeaveScreen() {
  EndProgress();
  std::fflush(out_);
}

void ConsoleFace::ShowProgress(const char *raw) {
  if (settings_.quiet) return;
  const std::string text = FlatText(raw);
  if (text.empty() || text == last_progress_) return;
  last_progress_ = text;
  const int percent = Percentage(text);
  if (settings_.terminal) {
    std::string shown = "\r" + text;
    const size_t length = shown.size();
    // Blanks cover the rest of a longer earlier line: after "\r12 % ready" (11 chars), "\rdone" is
    // padded with 6 blanks.
    if (length < open_line_) shown.append(open_line_ - length, ' ');
    std::fputs(shown.c_str(), err_);
    open_line_ = length;
  } else {
    if (percent >= 0) {
      const int tenth = percent / 10;
      // Off a terminal a percentage prints only when its tens digit changes: 3 % prints, 9 % is
      // skipped, 10 % prints.
      if (tenth == last_tenth_) return;
      last_tenth_ = tenth;
    } else {
      last_tenth_ = -1;
    }
    std::fprintf(err_, "%s\n", text.c_str());
  }
  std::fflush(err_);
}

void ConsoleFace::EndProgress() {
  last_progress_.clear();
  last_tenth_ = -1;
  if (open_line_ == 0) return;
  std::fputc('\n', err_);
  std::fflush(err_);
  open_line_ = 0;
}

int ConsoleFace::Status() {
  if (std::fflush(out_) != 0 || std::ferror(out_)) {
    Line("the output could not be written");
    return 1;
  }
  if (failed_) return 1;
  // Neither a failure nor a result means the command ended without showing anything, which counts
  // as failure.
  if (completed_) return 0;
  Line("stopped before the end");
  return 1;
}
