// Message boxes and input boxes.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "tv/app.h"
#include "tv/controls.h"
#include "tv/msgbox.h"
#include "tv/typeahead.h"

namespace {
// Indexed by the low two bits of the options, so every value of aOptions picks one of the four
// titles.
const char *const titles[] = {"Warning", "Error", "Information", "Confirm"};
// This array and commands are parallel: entry i belongs to option bit 8 + i, so the buttons always
// appear in this order, whatever order the flags were combined in.
const char *const buttonNames[] = {"~Y~es", "~N~o", "O~K~", "Cancel"};
const ushort commands[] = {cmYes, cmNo, cmOK, cmCancel};

// Falls back to the application when there is no desktop or mfInsertInApp is set; the result can
// still be null, which callers treat as "cannot show".
TGroup *hostFor(ushort aOptions) {
  if ((aOptions & mfInsertInApp) || !TProgram::deskTop) return TProgram::application;
  return TProgram::deskTop;
}
}  // namespace

// A centred box stays centred when the terminal changes size.
static ushort runMessageBox(const TRect &r, const char *msg, ushort aOptions, bool centred) {
  TGroup *host = hostFor(aOptions);
  // With no host nothing is shown and the call answers as if the user cancelled.
  if (!host) return cmCancel;
  auto *dialog = new TDialog(r, titles[aOptions & 3]);
  if (centred) dialog->options |= ofCentered;
  dialog->insert(new TStaticText(TRect(3, 2, dialog->size.x - 2, dialog->size.y - 3), msg ? msg : ""));
  TButton *buttons[4];
  // x starts at -2 so the gap after the last button cancels out: two 10-wide buttons give -2 + 12
  // + 12 = 22, the total width of buttons plus one gap.
  int count = 0, x = -2;
  for (int i = 0; i < 4; ++i) {
    if (aOptions & (0x0100 << i)) {
      // The first selected button becomes the default; with only Cancel requested, Cancel is the
      // default.
      buttons[count] = new TButton(TRect(0, 0, 10, 2), buttonNames[i], commands[i],
                                   count == 0 ? bfDefault : bfNormal);
      x += buttons[count]->size.x + 2;
      ++count;
    }
  }
  // Centres the row: in a 40-wide box with a total of 22, the first button starts at (40 - 22) / 2
  // = 9 and the second at 21.
  x = (dialog->size.x - x) / 2;
  for (int i = 0; i < count; ++i) {
    dialog->insert(buttons[i]);
    buttons[i]->moveTo(x, dialog->size.y - 3);
    x += buttons[i]->size.x + 2;
  }
  dialog->selectNext(false);
  // Keys pressed while the program was busy must not answer a box not yet seen.
  tv::discardTypeAheadAfterBusy();
  // Runs modally; the command that ended the dialog is kept before the dialog is destroyed.
  ushort result = host->execView(dialog);
  TObject::destroy(dialog);
  return result;
}

ushort messageBoxRect(const TRect &r, const char *msg, ushort aOptions) {
  return runMessageBox(r, msg, aOptions, false);
}

ushort messageBoxRect(const TRect &r, ushort aOptions, const char *fmt, ...) {
  // Longer formatted text is cut to 1023 characters by vsnprintf.
  char msg[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  return messageBoxRect(r, msg, aOptions);
}

static TRect centredRect(ushort aOptions, int w, int h) {
  TRect r(0, 0, w, h);
  TGroup *host = hostFor(aOptions);
  // Centred within the host; without a host the rectangle stays at the origin and runMessageBox
  // returns cmCancel anyway.
  if (host) r.move((host->size.x - w) / 2, (host->size.y - h) / 2);
  return r;
}

ushort messageBox(const char *msg, ushort aOptions) {
  return runMessageBox(centredRect(aOptions, 40, 9), msg, aOptions, true);
}

ushort messageBoxSized(int w, int h, const char *msg, ushort aOptions) {
  return runMessageBox(centredRect(aOptions, w, h), msg, aOptions, true);
}

ushort messageBox(ushort aOptions, const char *fmt, ...) {
  char msg[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  return runMessageBox(centredRect(aOptions, 40, 9), msg, aOptions, true);
}

ushort inputBoxRect(const TRect &bounds, const char *title, const char *aLabel, char *s, uchar limit) {
  // limit is a buffer size, so 0 would leave no room for the terminator.
  if (!TProgram::deskTop || !s || limit == 0) return cmCancel;
  auto *dialog = new TDialog(bounds, title);
  int x = 4 + static_cast<int>(std::strlen(aLabel ? aLabel : ""));
  // The input line is limit + 2 wide but stops 3 short of the right side: label "Name" gives x =
  // 8, and limit 20 in a 60-wide box gives a right edge of min(30, 57) = 30.
  TRect r(x, 2, std::min(x + limit + 2, dialog->size.x - 3), 3);
  auto *control = new TInputLine(r, limit);
  dialog->insert(control);
  dialog->insert(new TLabel(TRect(2, 2, x, 3), aLabel, control));
  // OK sits 24 to 14 columns from the right edge; Cancel is the same rectangle moved 12 columns
  // right.
  r = TRect(dialog->size.x - 24, dialog->size.y - 4, dialog->size.x - 14, dialog->size.y - 2);
  dialog->insert(new TButton(r, "O~K~", cmOK, bfDefault));
  r.a.x += 12;
  r.b.x += 12;
  dialog->insert(new TButton(r, "Cancel", cmCancel, bfNormal));
  dialog->selectNext(false);
  // Loads the caller's text before the dialog runs, so the box opens showing the current value.
  control->setData(s);
  ushort c = TProgram::deskTop->execView(dialog);
  if (c != cmCancel) {
    // Any result except cmCancel copies the text back; the last byte is forced to zero so s stays
    // terminated even if the copied data filled the whole buffer.
    std::memcpy(s, control->data, limit);
    s[limit - 1] = 0;
  }
  TObject::destroy(dialog);
  return c;
}

ushort inputBox(const char *title, const char *aLabel, char *s, uchar limit) {
  TRect r(0, 0, 60, 8);
  if (TProgram::deskTop) r.move((TProgram::deskTop->size.x - 60) / 2, (TProgram::deskTop->size.y - 8) / 2);
  return inputBoxRect(r, title, aLabel, s, limit);
}
