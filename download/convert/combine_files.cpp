// "Combine S2 files": the S2 records of two files behind one header record.
#include <cstdio>
#include <string>

#include "convert/file_prompt.h"
#include "convert/s2_combine.h"
#include "convert/s2_writer.h"
#include "convert/owned_file.h"
#include "dos/files.h"
#include "shell/boxes.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"
#include "tv/controls.h"
#include "tv/filedialog.h"

namespace {

// Asks for an existing input file; false when cancelled.
bool AskInputFile(std::string &name) {
  for (;;) {
    if (!AskFileName(new TFileDialog("*.S2", "Input file name", "Filename", fdOKButton, 1)))
      return false;
    if (dos::file_exists(filename)) {
      name = filename;
      return true;
    }
    ShowError("File not found");
  }
}

void ShowReady() {
  auto *d = new TDialog(TRect(30, 6, 48, 16), "Message");
  d->insert(new TStaticText(TRect(2, 3, 10, 4), "Ready"));
  d->insert(new TButton(TRect(6, 6, 12, 8), "OK", cmOK, bfDefault));
  d->selectNext(false);
  TProgram::deskTop->execView(d);
  TObject::destroy(d);
}

void ShowProblem(const std::string &name) {
  char text[300];
  std::snprintf(text, sizeof text, "Problem with %s", name.c_str());
  ShowError(text);
}

// Copies one input's S2 lines; false after an error box.
bool CopyInput(std::FILE *in, std::FILE *out) {
  switch (CopyS2Lines(in, out)) {
    case CombineResult::Ok:
      return true;
    case CombineResult::InvalidRecord:
      ShowError("Invalid S2 record");
      return false;
    case CombineResult::ReadError:
      ShowError("Error reading input file");
      return false;
    case CombineResult::WriteError:
      break;
  }
  ShowError("Error writing output file");
  return false;
}

}  // namespace

void CombineFiles() {
  std::string first, second, output;
  if (!AskInputFile(first) || !AskInputFile(second)) return;
  // An input is never accepted as the output: it would be emptied before it is read.
  const auto output_dialog = [] {
    return new TFileDialog("*.S2", "Output file name", "Filename", fdOKButton, 1);
  };
  if (!AskOutputName(output_dialog, {first, second})) return;
  output = filename;

  // Both inputs are looked at before the output is touched: neither may be
  // a FIFO or a device, which could not be read again.
  bool refused = false;
  OwnedFile in = OpenInputFile(first, refused);
  if (!in) {
    if (!refused) ShowProblem(first);
    return;
  }
  if (!OpenInputFile(second, refused)) {
    if (!refused) ShowProblem(second);
    return;
  }
  OwnedFile out = CreateOutputFile(output);
  if (!out) {
    ShowProblem(output);
    return;
  }
  if (!WriteS2Header(out.get())) {
    ShowError("Error writing output file");
    return;
  }
  if (!CopyInput(in.get(), out.get())) return;
  in = OpenInputFile(second, refused);
  if (!in) {
    ShowProblem(second);
    return;
  }
  if (!CopyInput(in.get(), out.get())) return;
  in.reset();
  if (!CloseFile(out)) {
    ShowError("Error writing output file");
    return;
  }
  ShowReady();
}
