// Small helpers the three converters share: the file prompt and the error box.
#pragma once
#include <string>

class TFileDialog;

// Runs d modally on the desktop, with preset (if not null) in its name line.
// Unless the user cancels, the full name goes into `filename`. Destroys d.
// True unless cancelled.
bool AskFileName(TFileDialog *d, const char *preset = nullptr);

// Error box (option 1, title "Error", no buttons).
void ShowError(const char *text);

// True when both names lead to the same file (or are the same text).
bool SameFile(const std::string &a, const std::string &b);
