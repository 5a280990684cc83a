// The full-screen face: message boxes, the information window, dialogs, the
// PC speaker. Also the one place that holds the face in use.
#include <cstdarg>
#include <cstdio>

#include "dos/speaker.h"
#include "shell/app.h"
#include "shell/boxes.h"
#include "shell/face.h"
#include "shell/globals.h"
#include "tv/app.h"
#include "tv/consts.h"
#include "tv/controls.h"
#include "tv/msgbox.h"
#include "tv/window.h"

namespace {

// Adapts InfoBox to ProgressView; the box is a member, so its destructor runs when the view is
// destroyed.
class InfoBoxView : public ProgressView {
public:
  explicit InfoBoxView(const char *text) : box_(text) {}
  void ChangeText(const char *text) override { box_.ChangeText(text); }

private:
  InfoBox box_;
};

// Serves each face request with the framework's message boxes and dialogs on the desktop, and with
// the PC speaker.
class ScreenFace : public Face {
public:
  unsigned short Message(const char *text, uint16_t options) override { return MessageBox(text, options); }
  unsigned short MessageSized(int16_t width, int16_t height, const char *text, uint16_t options) override {
    return messageBoxSized(width, height, text, options);
  }

  void Reply(const TRect &bounds, uint16_t options, const char *text) override {
    messageBoxRect(bounds, text, options);
  }

  // When all four bounds are zero, this is a plain message box with q.options. Otherwise it builds
  // a modal dialog titled q.text, inserts the buttons in list order and returns the command that
  // closed it. For example, bounds {0,0,0,0} never reach the dialog code.
  unsigned short Ask(const Question &q) override {
    const int16_t *b = q.bounds;
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) return MessageBox(q.text, q.options);
    auto *dialog = new TDialog(TRect(b[0], b[1], b[2], b[3]), q.text);
    for (const QuestionButton &button : q.buttons)
      dialog->insert(new TButton(TRect(button.ax, button.ay, button.bx, button.by), button.label, button.command,
                                 button.is_default ? bfDefault : bfNormal));
    ushort answer = TProgram::deskTop->execView(dialog);
    // The dialog is freed here after execView has given its answer.
    TObject::destroy(dialog);
    return answer;
  }

  std::unique_ptr<ProgressView> OpenProgress(const char *text) override {
    return std::make_unique<InfoBoxView>(text);
  }

  void ErrorSignal() override { ErrorBeep(); }

  // The end signal: two dos::beep calls in a row, the first with the higher value.
  void DoneSignal() override {
    dos::beep(1300, 150);
    dos::beep(1000, 150);
  }

  // Both methods do nothing while XLT_Commander is null, that is, before the application object
  // exists or after it is destroyed.
  void LeaveScreen() override {
    if (XLT_Commander != nullptr) XLT_Commander->suspend();
  }
  void ReturnToScreen() override {
    if (XLT_Commander == nullptr) return;
    XLT_Commander->resume();
    // Redrawing after resume repaints the screen the child program wrote over.
    XLT_Commander->redraw();
  }
};

// face_in_use is never deleted here; whoever passes a face to SetUserFace keeps it alive while it
// is set.
ScreenFace screen_face;
Face *face_in_use = nullptr;

}  // namespace

Face &UserFace() { return face_in_use != nullptr ? *face_in_use : screen_face; }
void SetUserFace(Face *face) { face_in_use = face; }

unsigned short Tell(const char *text, uint16_t options) { return UserFace().Message(text, options); }
unsigned short TellSized(int16_t width, int16_t height, const char *text, uint16_t options) {
  return UserFace().MessageSized(width, height, text, options);
}

void ShowReply(const TRect &bounds, uint16_t options, const char *format, ...) {
  // Text longer than 1023 characters is cut by vsnprintf and still ends in a NUL.
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  UserFace().Reply(bounds, options, text);
}

unsigned short AskUser(const Question &question) { return UserFace().Ask(question); }
void ErrorSignal() { UserFace().ErrorSignal(); }

// The view comes from the face in use at construction; a later SetUserFace does not move an open
// progress text.
ProgressText::ProgressText(const char *text) : view_(UserFace().OpenProgress(text)) {}
ProgressText::~ProgressText() = default;
void ProgressText::ChangeText(const char *text) { view_->ChangeText(text); }
