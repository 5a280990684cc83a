/*
 * Builds the editor's Find and Replace dialogs and answers TEditor's dialog hook. doEditDialog
 * reads the ed* code, takes that code's variadic arguments in order, and then either shows a
 * message box or runs a dialog through execDialog. execDialog copies the caller's record into the
 * dialog and back out, then destroys the dialog. ReplacePromptBounds chooses where the
 * yes/no/cancel replace prompt appears, relative to the cursor.
 */
#include "editor/edit_dialogs.h"

#include <cstdarg>

#include "shell/app.h"
#include "shell/dialog_helpers.h"
#include "shell/file_dialog.h"
#include "tv/app.h"
#include "tv/controls.h"
#include "tv/editor.h"
#include "tv/history.h"
#include "tv/msgbox.h"

// Returns cmCancel without executing when validView rejects the dialog. Data is copied back only
// when the dialog ends with a command other than cmCancel, so a cancelled dialog leaves the
// caller's record as it was.
ushort execDialog(TDialog *d, void *data) {
  if (TProgram::application->validView(d) == nullptr) return cmCancel;
  if (data != nullptr) d->setData(data);
  ushort result = TProgram::deskTop->execView(d);
  if (result != cmCancel && data != nullptr) d->getData(data);
  TObject::destroy(d);
  return result;
}

TDialog *createFindDialog() {
  DialogPtr d = CenteredDialog(38, 12, "Find");

  // setData and getData walk the data-carrying controls in insertion order: first the input line,
  // then the check boxes. That order must match the record's field order.
  auto *text = new TInputLine(TRect(3, 3, 32, 4), maxFindStrLen);
  d->insert(text);
  d->insert(new TLabel(TRect(2, 2, 15, 3), "~T~ext to find", text));
  d->insert(new THistory(TRect(32, 3, 35, 4), text, 10));
  d->insert(new TCheckBoxes(TRect(3, 5, 35, 7),
                            new TSItem("~C~ase sensitive", new TSItem("~W~hole words only", nullptr))));
  d->insert(new TButton(TRect(14, 9, 24, 11), "O~K~", cmOK, bfDefault));
  d->insert(new TButton(TRect(26, 9, 36, 11), "Cancel", cmCancel, bfNormal));
  d->selectNext(false);
  return d.release();  // execDialog destroys it
}

TDialog *createReplaceDialog() {
  DialogPtr d = CenteredDialog(40, 16, "Replace");

  auto *text = new TInputLine(TRect(3, 3, 34, 4), maxFindStrLen);
  d->insert(text);
  d->insert(new TLabel(TRect(2, 2, 15, 3), "~T~ext to find", text));
  d->insert(new THistory(TRect(34, 3, 37, 4), text, 10));

  // History id 11 keeps replacement strings apart from the find strings. Those use id 10, which
  // both dialogs share.
  auto *newText = new TInputLine(TRect(3, 6, 34, 7), maxReplaceStrLen);
  d->insert(newText);
  d->insert(new TLabel(TRect(2, 5, 12, 6), "~N~ew text", newText));
  d->insert(new THistory(TRect(34, 6, 37, 7), newText, 11));

  d->insert(new TCheckBoxes(
      TRect(3, 8, 37, 12),
      new TSItem("~C~ase sensitive",
                 new TSItem("~W~hole words only",
                            new TSItem("~P~rompt on replace", new TSItem("~R~eplace all", nullptr))))));
  d->insert(new TButton(TRect(17, 13, 27, 15), "O~K~", cmOK, bfDefault));
  d->insert(new TButton(TRect(28, 13, 38, 15), "Cancel", cmCancel, bfNormal));
  d->selectNext(false);
  return d.release();  // execDialog destroys it
}

TRect ReplacePromptBounds(TPoint cursor) {
  TDeskTop *desk = TProgram::deskTop;
  // For an 80-column desktop, the box starts at (0,1)-(40,8) and is shifted right by (80-40)/2 =
  // 20, giving (20,1)-(60,8).
  TRect r(0, 1, 40, 8);
  r.move((desk->size.x - r.b.x) / 2, 0);
  TPoint corner = desk->makeGlobal(r.b);
  ++corner.y;
  // The cursor is compared with the row just below the box, in global coordinates. If the cursor
  // is at or above that row, the box moves down: on a 23-row desktop it moves by 23-8-2 = 13, to
  // (20,14)-(60,21).
  if (cursor.y <= corner.y) r.move(0, desk->size.y - r.b.y - 2);
  return r;
}

// Each case must take exactly the arguments its code supplies, in the order supplied. result stays
// cmCancel for unlisted codes and for the read, write and create errors.
ushort doEditDialog(int dialog, ...) {
  va_list args;
  va_start(args, dialog);
  ushort result = cmCancel;
  switch (dialog) {
    case edOutOfMemory:
      result = messageBox("Not enough memory for this operation", mfError | mfOKButton);
      break;
    case edReadError:
    case edWriteError:
    case edCreateError: {
      // The user learns which file failed and why; the operation fails.
      const char *name = va_arg(args, const char *);
      const char *reason = va_arg(args, const char *);
      messageBox(mfError | mfOKButton, "%s %s: %s", dialog == edReadError ? "Cannot open" : "Cannot save",
                 name, reason);
      break;
    }
    case edSaveModify: {
      const char *name = va_arg(args, const char *);
      result = messageBox(mfInformation | mfYesButton | mfNoButton, "%s %s", name,
                          "has been modified. Save?");
      break;
    }
    case edSaveUntitled:
      result = messageBox("Save untitled file?", mfInformation | mfYesNoCancel);
      break;
    case edSaveAs: {
      char *name = va_arg(args, char *);
      auto *d = new TMyFileDialog("*.*", "Save file as", "~N~ame", fdOKButton, 101);
      // The file dialog writes the chosen name into the caller's buffer. Any ending other than
      // cancel is reported to the editor as cmOK.
      result = execDialog(d, name) != cmCancel ? ushort(cmOK) : ushort(cmCancel);
      break;
    }
    case edFind:
      // The argument is the find record: it is loaded into the dialog, and read back only if the
      // dialog is not cancelled.
      result = execDialog(createFindDialog(), va_arg(args, void *));
      break;
    case edSearchFailed:
      result = messageBox("Search string not found.", mfError | mfOKButton);
      break;
    case edReplace:
      result = execDialog(createReplaceDialog(), va_arg(args, void *));
      break;
    case edReplacePrompt: {
      const TPoint *cursor = va_arg(args, const TPoint *);
      result = messageBoxRect(ReplacePromptBounds(*cursor), "Replace this occurence?",
                              mfInformation | mfYesNoCancel);
      break;
    }
    default:
      break;
  }
  va_end(args);
  return result;
}
