// The selection dialog of the data-file conversion: a file dialog whose controls
// are replaced by a file-name line, a one-letter file-ID line, the file list and
// the buttons "Insert", "OK" and "Cancel".
#pragma once
#include "tv/filedialog.h"

class TDataFileDialog : public TFileDialog {
public:
  TDataFileDialog();
  ~TDataFileDialog() override;

  // Puts id into a fresh file-ID line and leaves the focus where it was.
  void SetID(char id);

  TInputLine *fileID = nullptr;
};
