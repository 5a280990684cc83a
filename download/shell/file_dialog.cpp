/*
 * A TFileDialog subclass that adds no behaviour; its constructor passes all five arguments on
 * unchanged.
 */
#include "shell/file_dialog.h"

TMyFileDialog::TMyFileDialog(const char *aWildCard, const char *aTitle, const char *inputName,
                             ushort aOptions, uchar histId)
    : TFileDialog(aWildCard, aTitle, inputName, aOptions, histId) {}

TMyFileDialog::~TMyFileDialog() = default;
