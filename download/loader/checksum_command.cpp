// "Checksum S2 file": the 16-bit sum of an S2 file's image, trailing 0xFF
// bytes left out.
#include "loader/checksum_command.h"

#include <cstdio>
#include <string>

#include "dos/safe_files.h"
#include "loader/s2_image.h"
#include "shell/face.h"
#include "shell/file_dialog.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"
#include "tv/consts.h"

namespace {

// Asks for the file until one opens; null when the user cancels. Only a
// regular file is read (a FIFO or a device could not be read twice), and
// opening never waits.
dos::Stream ChooseChecksumFile() {
  for (;;) {
    auto *dialog = new TMyFileDialog("*.S2?", "Checksum file", "Filename", fdOKButton, 1);
    ushort command = TProgram::deskTop->execView(dialog);
    if (command != cmCancel) dialog->getData(filename);
    TObject::destroy(dialog);
    if (command == cmCancel) {
      filename[0] = '\0';
      return nullptr;
    }
    std::string error;
    if (dos::Stream file = dos::open_regular_file(filename, error)) return file;
    if (error == "not a regular file") {
      const std::string text = std::string("Cannot read ") + filename + ": " + error;
      Tell(text.c_str(), mfError);
    } else {
      Tell("File not found", mfError);
    }
  }
}

}  // namespace

std::optional<uint16_t> S2FileChecksum(std::FILE *file) {
  MemoryImage image;
  uint32_t size = 0, lowest = 0, end = 0;
  if (ConvS2_ToBin(file, image, size, lowest, end) != 0) return std::nullopt;
  return GetExtChecksum(image, size);
}

void CalculateChecksum() {
  dos::Stream file = ChooseChecksumFile();
  if (!file) return;
  ProgressText window("Calculating checksum.");
  const std::optional<uint16_t> sum = S2FileChecksum(file.get());
  if (!sum) return;
  file.reset();
  char text[40];
  std::snprintf(text, sizeof text, "The checksum = %4X", static_cast<unsigned>(*sum));
  Tell(text, mfInformation);
}
