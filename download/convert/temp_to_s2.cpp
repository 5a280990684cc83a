/*
 * Turns the work file into the S2 output. It reopens the work file and checks its size, creates
 * the output (refusing the work file itself), writes the records, then reports success and removes
 * the work file.
 */
#include "convert/temp_to_s2.h"

#include <sys/stat.h>

#include "convert/file_prompt.h"
#include "convert/s2_writer.h"
#include "dos/files.h"
#include "shell/boxes.h"
#include "shell/globals.h"
#include "tv/consts.h"

TempToS2 WriteTempFileAsS2(const std::string &output, uint32_t base, const char *reopen_error) {
  std::string error;
  OwnedFile temp = dos::open_regular_file(tempfile_name, error);
  struct stat st {};
  if (!temp || ::fstat(::fileno(temp.get()), &st) != 0) {
    ShowError(reopen_error);
    return TempToS2::Failed;
  }
  // Addresses past 0xFFFFFF would wrap into the device's low flash.
  if (static_cast<uint64_t>(base) + static_cast<uint64_t>(st.st_size) > kS2AddressLimit) {
    ShowError("Program too large for the device");
    return TempToS2::Failed;
  }
  OwnedFile out = CreateOutputFile(output, temp.get());
  if (!out) return TempToS2::CreateFailed;
  const bool written = WriteS2Image(temp.get(), out.get(), base);
  temp.reset();
  if (!CloseFile(out) || !written) {
    ShowError("Error writing output file");
    return TempToS2::Failed;
  }
  MessageBox("Conversion ready.", mfConfirmation);
  // Reached only after the output is written and closed, so any earlier failure leaves the work
  // file in place.
  dos::remove_file(tempfile_name);
  return TempToS2::Done;
}
