#include "convert/temp_to_s2.h"

#include "convert/file_prompt.h"
#include "convert/s2_writer.h"
#include "dos/files.h"
#include "shell/boxes.h"
#include "shell/globals.h"
#include "tv/consts.h"

void WriteTempFileAsS2(OwnedFile out, uint32_t base, const char *reopen_error) {
  OwnedFile temp = OpenFile(tempfile_name, "rb");
  if (!temp) {
    ShowError(reopen_error);
    return;
  }
  const bool written = WriteS2Image(temp.get(), out.get(), base);
  temp.reset();
  if (!CloseFile(out) || !written) {
    ShowError("Error writing output file");
    return;
  }
  MessageBox("Conversion ready.", mfConfirmation);
  dos::remove_file(tempfile_name);
}
