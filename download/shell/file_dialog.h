// The file prompt of every command that asks for a file.
#pragma once
#include "tv/filedialog.h"

class TMyFileDialog : public TFileDialog {
public:
  TMyFileDialog(const char *aWildCard, const char *aTitle, const char *inputName, ushort aOptions,
                uchar histId);
  ~TMyFileDialog() override;
};
