// The clipboard: one hidden editor window over the desktop, for the life of
// the application.
#pragma once

// Creates the clipboard window (hidden, inserted into the desktop) and sets
// clipbrd, TEditor::clipboard (undo off) and TEditor::editorDialog.
void CreateClipboard();
