/*
 * Creates the one clipboard window and makes it TEditor's clipboard, with doEditDialog installed
 * as the editor's message and dialog hook.
 */
#include "editor/clipboard.h"

#include "editor/edit_dialogs.h"
#include "editor/edit_window.h"
#include "shell/globals.h"
#include "tv/app.h"

void CreateClipboard() {
  TRect r = TProgram::deskTop->getExtent();
  // The window spans the whole desktop extent but is hidden before it is inserted.
  clipbrd = new TMyEditWindow(r, filename, wnNoNumber);
  clipbrd->hide();
  TProgram::deskTop->insert(clipbrd);
  TEditor::editorDialog = doEditDialog;
  TEditor::clipboard = clipbrd->editor;
  TEditor::clipboard->buffer.setUndoEnabled(false);
  clipbrd->updateTitle();   // "Clipboard" from now on
}
