// How the procedures (download, maintenance commands, checksum) talk to the
// user: messages of a kind, a progress text, questions with a safe answer.
// The full screen draws boxes and windows; the command line writes lines.
// Procedures reach the face in use only through the functions below.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TRect;

// The shown side of a progress text.
class ProgressView {
public:
  virtual ~ProgressView() = default;
  virtual void ChangeText(const char *text) = 0;
};

// A button of a question drawn as a dialog of its own.
struct QuestionButton {
  int16_t ax, ay, bx, by;
  const char *label;
  unsigned short command;
  bool is_default;
};

struct Question {
  const char *text;            // the message-box text, or the dialog's title
  uint16_t options;            // message-box kind and buttons (no dialog layout)
  unsigned short safe;         // taken when nobody is there to answer
  unsigned short proceed = 0;  // the answer the command needs to go on; 0 when
                               // the safe answer refuses nothing
  // A dialog of its own instead of a message box: bounds (all zero: none) and
  // buttons in the order they are inserted.
  int16_t bounds[4] = {0, 0, 0, 0};
  std::vector<QuestionButton> buttons = {};
};

class Face {
public:
  virtual ~Face() = default;
  // A message; options as for MessageBox (low two bits the kind). Returns the
  // closing command.
  virtual unsigned short Message(const char *text, uint16_t options) = 0;
  // The same in a centred box of the given size, for texts longer than a
  // message box holds (device paths and reasons).
  virtual unsigned short MessageSized(int16_t width, int16_t height, const char *text, uint16_t options) = 0;
  // What a command found out (version lines, checksums), shown in bounds.
  virtual void Reply(const TRect &bounds, uint16_t options, const char *text) = 0;
  virtual unsigned short Ask(const Question &question) = 0;
  virtual std::unique_ptr<ProgressView> OpenProgress(const char *text) = 0;
  virtual void ErrorSignal() = 0;
  // A complete operation: the end beep.
  virtual void DoneSignal() = 0;
  // Around a child program that uses the terminal itself.
  virtual void LeaveScreen() = 0;
  virtual void ReturnToScreen() = 0;
};

// The face in use: the full screen unless another is set (null: back to it).
Face &UserFace();
void SetUserFace(Face *face);

// The calls the procedures make.
unsigned short Tell(const char *text, uint16_t options);
unsigned short TellSized(int16_t width, int16_t height, const char *text, uint16_t options);
void ShowReply(const TRect &bounds, uint16_t options, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
unsigned short AskUser(const Question &question);
void ErrorSignal();

// A progress text for the life of the object.
class ProgressText {
public:
  explicit ProgressText(const char *text);
  ~ProgressText();
  ProgressText(const ProgressText &) = delete;
  ProgressText &operator=(const ProgressText &) = delete;
  void ChangeText(const char *text);

private:
  std::unique_ptr<ProgressView> view_;
};
