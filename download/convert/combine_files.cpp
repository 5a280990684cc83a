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

ushort AskOverwrite() {
  auto *d = new TDialog(TRect(20, 6, 60, 15), "Problem");
  d->insert(new TStaticText(TRect(2, 2, 38, 3), "File already exists"));
  d->insert(new TStaticText(TRect(2, 3, 38, 4), "Overwrite it ?"));
  d->insert(new TButton(TRect(6, 6, 13, 8), "Yes", cmYes, bfDefault));
  d->insert(new TButton(TRect(23, 6, 33, 8), "Cancel", cmCancel, bfNormal));
  d->insert(new TButton(TRect(15, 6, 21, 8), "No", cmNo, bfNormal));
  d->selectNext(false);
  const ushort answer = TProgram::deskTop->execView(d);
  TObject::destroy(d);
  return answer;
}

void ShowReady() {
  auto *d = new TDialog(TRect(30, 6, 48, 16), "Message");
  d->insert(new TStaticText(TRect(2, 3, 10, 4), "Ready"));
  d->insert(new TButton(TRect(6, 6, 12, 8), "OK", cmOK, bfDefault));
  d->selectNext(false);
  TProgram::deskTop->execView(d);
  TObject::destroy(d);
}

// Asks for the output file; false when cancelled. An input is never accepted
// as the output: it would be emptied before it is read.
bool AskOutputFile(const std::string &first, const std::string &second, std::string &name) {
  for (;;) {
    if (!AskFileName(new TFileDialog("*.S2", "Output file name", "Filename", fdOKButton, 1)))
      return false;
    if (!dos::file_exists(filename)) break;
    if (SameFile(filename, first) || SameFile(filename, second)) {
      ShowError("The outputfile is already in use");
      continue;
    }
    const ushort answer = AskOverwrite();
    if (answer == cmYes) break;
    if (answer != cmNo) return false;
  }
  name = filename;
  return true;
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
  if (!AskInputFile(first) || !AskInputFile(second) || !AskOutputFile(first, second, output))
    return;

  OwnedFile in = OpenFile(first.c_str(), "rb");
  if (!in) {
    ShowProblem(first);
    return;
  }
  OwnedFile out = OpenFile(output.c_str(), "wb");
  if (!out) {
    ShowProblem(output);
    return;
  }
  if (!WriteS2Header(out.get())) {
    ShowError("Error writing output file");
    return;
  }
  if (!CopyInput(in.get(), out.get())) return;
  in = OpenFile(second.c_str(), "rb");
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
