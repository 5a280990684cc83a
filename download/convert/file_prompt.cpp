#include "convert/file_prompt.h"

#include <cstdio>
#include <filesystem>

#include "shell/boxes.h"
#include "shell/globals.h"
#include "tv/app.h"
#include "tv/filedialog.h"

bool AskFileName(TFileDialog *d, const char *preset) {
  if (preset) {
    char name[tvMaxPath];
    std::snprintf(name, sizeof name, "%s", preset);
    d->setData(name);
  }
  const ushort command = TProgram::deskTop->execView(d);
  const bool chosen = command != cmCancel;
  if (chosen) d->getData(filename);
  TObject::destroy(d);
  return chosen;
}

void ShowError(const char *text) { MessageBox(text, mfError); }

bool SameFile(const std::string &a, const std::string &b) {
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}
