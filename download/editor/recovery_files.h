// Recovery files: the text of every modified editor window, written when the
// program is ended by a signal, so no typing is lost.
#pragma once
#include <string>
#include <vector>

struct RecoveryResult {
  std::string window;   // the window's file name, or "untitled"
  std::string file;     // where its text went; empty when it could not be kept
};

// Writes the text of each modified editor window on the desktop (the
// clipboard excepted), with the bytes a Save would write, to "<name>.save"
// beside its file; an untitled window (or one whose directory takes no new
// file) to the first free "untitled.save", "untitled.1.save", ... (or
// "<base>.save", "<base>.1.save", ...) in the current directory. An existing
// "<name>.save" is replaced; nothing is ever written through a link.
std::vector<RecoveryResult> WriteRecoveryFiles();
