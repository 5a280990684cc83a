// The editor's messages and dialogs, shown through TEditor::editorDialog.
#pragma once
#include "tv/types.h"

class TDialog;

// The editor's dialog hook: the ed* code, then the code's own arguments
// (see tv/editor.h). Returns the command that ended the message or dialog.
ushort doEditDialog(int dialog, ...);

// "Find" (38 x 12) and "Replace" (40 x 16), centred, first control focused;
// their data are TFindDialogRec and TReplaceDialogRec.
TDialog *createFindDialog();
TDialog *createReplaceDialog();

// Where the replace prompt goes for a cursor at screen position cursor:
// centred at the top of the desktop, or at its bottom when the cursor's
// line would be covered (desktop coordinates).
TRect ReplacePromptBounds(TPoint cursor);
