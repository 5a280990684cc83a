// Owning handle for a C stream, so every way out of a command closes its files.
#pragma once
#include <cstdio>

#include "dos/safe_files.h"

using OwnedFile = dos::Stream;

inline OwnedFile OpenFile(const char *name, const char *mode) {
  return OwnedFile(std::fopen(name, mode));
}

// Closes the stream now and tells whether everything written reached the file.
inline bool CloseFile(OwnedFile &f) {
  if (!f) return true;
  bool ok = !std::ferror(f.get());
  if (std::fclose(f.release()) != 0) ok = false;
  return ok;
}
