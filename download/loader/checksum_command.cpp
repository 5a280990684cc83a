// "Checksum S2 file": the 16-bit sum of an S2 file's image, trailing 0xFF
// bytes left out.
#include <cstdio>

#include "loader/s2_image.h"
#include "shell/face.h"
#include "shell/file_dialog.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"
#include "tv/consts.h"

namespace {

// Asks for the file until one opens; null when the user cancels.
UniqueFile ChooseChecksumFile() {
  for (;;) {
    auto *dialog = new TMyFileDialog("*.S2?", "Checksum file", "Filename", fdOKButton, 1);
    ushort command = TProgram::deskTop->execView(dialog);
    if (command != cmCancel) dialog->getData(filename);
    TObject::destroy(dialog);
    if (command == cmCancel) {
      filename[0] = '\0';
      return nullptr;
    }
    if (UniqueFile file{std::fopen(filename, "rb")}) return file;
    Tell("File not found", mfError);
  }
}

}  // namespace

void CalculateChecksum() {
  UniqueFile file = ChooseChecksumFile();
  if (!file) return;
  ProgressText window("Calculating checksum.");
  MemoryImage image;
  uint32_t size = 0, lowest = 0, end = 0;
  if (ConvS2_ToBin(file.get(), image, size, lowest, end) != 0) return;
  file.reset();
  char text[40];
  std::snprintf(text, sizeof text, "The checksum = %4X", static_cast<unsigned>(GetExtChecksum(image, size)));
  Tell(text, mfInformation);
}
