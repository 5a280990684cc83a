// "Convert TKL prog.": syntax check, compaction, S2 file for the program flash.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "convert/file_prompt.h"
#include "convert/temp_to_s2.h"
#include "convert/syntax_check.h"
#include "convert/tkl_compact.h"
#include "convert/owned_file.h"
#include "dos/files.h"
#include "dos/safe_files.h"
#include "shell/boxes.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/filedialog.h"

void convert_progfile() {
  const auto base = ProgramImageBase(download_mode);
  if (!base) return;  // offered only where programs are converted

  CloseAll();
  if (!AskFileName(new TFileDialog("*.TKL", "Input file name", "File to convert", fdOKButton, 1)))
    return;
  if (!dos::file_exists(filename)) {
    ShowError("File not found");
    return;
  }
  const std::string tkl = filename;
  const std::string base_name = std::filesystem::path(tkl).stem().string();

  // Opened before the check, so neither the checker nor the compaction ever
  // waits on a FIFO or reads a device.
  bool refused = false;
  OwnedFile in = OpenInputFile(tkl, refused);
  if (!in) {
    if (!refused) ShowError("Error opening file");
    return;
  }
  {
    const auto checking = std::make_unique<InfoBox>("Checking TKL syntax.");
    if (CheckTklSyntax() != 0) return;
  }

  const std::string preset = base_name + ".S2";
  const auto output_dialog = [] {
    return new TFileDialog("*.S2", "Output file name", "File to output", fdOKButton, 1);
  };
  // The program itself is never the output: it would be emptied before it is read.
  if (!AskOutputName(output_dialog, {tkl}, preset.c_str())) {
    filename[0] = '\0';
    return;
  }
  const std::string output = filename;
  std::string error;
  OwnedFile temp = dos::create_work_stream(tempfile_name, error);
  if (!temp) {
    ShowError("Error while opening temp. file");
    return;
  }

  const auto converting = std::make_unique<InfoBox>("Converting file");
  const bool compacted = CompactTklFile(in.get(), temp.get());
  in.reset();
  if (!CloseFile(temp) || !compacted) {
    ShowError("Error while writing temp. file");
    return;
  }
  if (WriteTempFileAsS2(output, *base, "Serious error reading temp. files") == TempToS2::CreateFailed)
    ShowError("File creation error");
}
