// Small helpers the converters share: the file prompts, the overwrite
// question, the error box and the opening of the files the user named.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "convert/owned_file.h"
#include "tv/types.h"

class TFileDialog;

// Runs d modally on the desktop, with preset (if not null) in its name line.
// Unless the user cancels, the full name goes into `filename`. Destroys d.
// True unless cancelled.
bool AskFileName(TFileDialog *d, const char *preset = nullptr);

// Error box (option 1, title "Error", no buttons).
void ShowError(const char *text);

// True when both names lead to the same file (or are the same text).
bool SameFile(const std::string &a, const std::string &b);

// True when name is the program's own work file DOWNLOAD.TMP.
bool IsWorkFile(const std::string &name);

// "Problem" box at (20, 6, 60, 15): "File already exists", "Overwrite it ?",
// Yes / Cancel / No. Returns cmYes, cmNo or cmCancel (also Esc, close icon).
ushort AskOverwrite();

// The output dialog (a fresh one from make_dialog each round, with preset in
// its name line) until a name is accepted, which then stands in `filename`.
// One of the inputs or the work file is refused with "The outputfile is
// already in use"; an existing file asks AskOverwrite first: No asks for the
// name again, Cancel ends. False when the user cancelled.
bool AskOutputName(const std::function<TFileDialog *()> &make_dialog,
                   const std::vector<std::string> &inputs, const char *preset = nullptr);

// Opens an input the user named: a regular file, opened without ever
// blocking. Anything else (a FIFO, a device, a directory) shows the error box
// "Cannot read <name>: not a regular file", sets refused and gives null;
// other failures give null without a box, for the caller's own message.
OwnedFile OpenInputFile(const std::string &name, bool &refused);

// Creates (truncating) the output file the user chose, without blocking on a
// FIFO or a device under that name. Null when that fails, when the name is
// not a regular file, or when it is the file `source` (which would be
// emptied before it is read).
OwnedFile CreateOutputFile(const std::string &name, std::FILE *source = nullptr);
