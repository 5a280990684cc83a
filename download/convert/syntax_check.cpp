#include "convert/syntax_check.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/file_prompt.h"
#include "dos/files.h"
#include "dos/process.h"
#include "shell/boxes.h"
#include "shell/commands.h"
#include "shell/file_dialog.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"
#include "tv/msgbox.h"

namespace {

constexpr const char *kSyntaxQuestion = "There are syntax errors\nStart editor ?";
constexpr const char *kVersionFile = "GRAMVER.TXT";
constexpr const char *kJvkMznReport = "result.tmp";

// The checker's file as it lies on disk: DOS names are upper case, a Linux
// copy may be in lower case.
std::optional<std::string> FindChecker(const std::string &path) {
  return dos::find_file_nocase(path);
}

// A checker is a console program: give it the terminal while it runs.
int RunChecker(const std::string &program, const std::vector<std::string> &args) {
  if (TProgram::application) TProgram::application->suspend();
  const int code = dos::run_program(program, args);
  if (TProgram::application) TProgram::application->resume();
  return code;
}

}  // namespace

const char *CheckerName(int mode) {
  static constexpr const char *names[] = {"GRAMBCR.EXE", "GRAMHHT.EXE", "GRAMJVK.EXE",
                                          "GRAMMZN.EXE"};
  return mode >= 0 && mode < 4 ? names[mode] : names[0];
}

void OpenReportInEditor(const char *report, const char *tkl_file) {
  message(TProgram::application, evCommand, cmStartEditor, nullptr);
  EditFile(report);
  EditFile(tkl_file);
  TProgram::deskTop->tile(TProgram::deskTop->getExtent());
}

int CheckTklSyntax() {
  if (download_mode != BCR && download_mode != HHT) return 1;
  const char *name = CheckerName(download_mode);
  const auto checker = FindChecker(std::string(program_path) + name);
  if (!checker) {
    ShowError((std::string(name) + " not found").c_str());
    return 1;
  }
  const std::string tkl = filename;
  if (RunChecker(*checker, {tkl, tempfile_name}) == 0) return 0;
  if (MessageBox(kSyntaxQuestion, mfConfirmation | mfYesButton | mfNoButton) == cmYes)
    OpenReportInEditor(tempfile_name, tkl.c_str());
  return 1;
}

void check_tkl_files() {
  if (!AskFileName(new TMyFileDialog("*.TKL", "Checksum file", "Filename", fdOKButton, 1))) {
    filename[0] = '\0';
    return;
  }
  if (download_mode != JVK && download_mode != MZN) return;
  // By its bare name: the current directory only, no search path.
  const char *name = CheckerName(download_mode);
  const std::string checker = FindChecker(name).value_or(name);
  const std::string tkl = filename;
  const int code = RunChecker(checker, {tkl, kJvkMznReport});
  if (code == dos::kNotStarted) {
    ShowError("Error calling syntax checker");
    return;
  }
  if (code == 0) return;
  if (MessageBox(kSyntaxQuestion, mfConfirmation | mfYesButton | mfNoButton) == cmYes) {
    OpenReportInEditor(kJvkMznReport, tkl.c_str());
    dos::remove_file(kJvkMznReport);  // the editor already holds its text
  }
}

// The checker gets the bare name GRAMVER.TXT and so writes it into the current
// directory; the file is deleted, looked for and read there, so the version is
// found wherever the program was started from.
int GetSyntaxVersion(char *text) {
  const char *name = CheckerName(download_mode);
  const auto checker = FindChecker(std::string(program_path) + name);
  if (!checker) {
    ShowError((std::string(name) + " not found").c_str());
    return 0;
  }
  dos::remove_file(kVersionFile);
  RunChecker(*checker, {"/?", kVersionFile});

  char word[60] = "";
  bool found = false;
  if (std::FILE *f = std::fopen(kVersionFile, "r")) {
    found = std::fscanf(f, "%59s", word) == 1;
    std::fclose(f);
    dos::remove_file(kVersionFile);
  }
  if (!found) {
    std::strcpy(text, "version not available");
    return 1;
  }
  std::strcpy(text, word);
  return 2;
}

void ShowSynVer() {
  if (download_mode != BCR && download_mode != HHT) return;
  char text[66];
  if (GetSyntaxVersion(text) == 0) return;
  messageBoxRect(TRect(5, 5, 60, 12), mfInformation, "Syntax : %s", text);
}
