#include "convert/syntax_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/file_prompt.h"
#include "dos/files.h"
#include "dos/process.h"
#include "dos/safe_files.h"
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
  // Only the report the checker left as a plain file, never a link or a
  // FIFO someone planted under its name.
  struct stat st {};
  if (::lstat(report, &st) == 0 && S_ISREG(st.st_mode)) EditFile(report);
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
  // The checker writes its report into the work file: create that afresh, so
  // a link planted under its name is not followed by the checker.
  std::string error;
  const int fd = dos::create_work_file(tempfile_name, error);
  if (fd >= 0) ::close(fd);
  if (RunChecker(*checker, {tkl, tempfile_name}) == 0) {
    dos::remove_file(tempfile_name);  // no report
    return 0;
  }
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
  // Only a plain file is read: a FIFO or a link left under that name (a
  // shared current directory) gives "version not available".
  std::string error;
  if (dos::Stream f = dos::open_regular_file(kVersionFile, error, false)) {
    found = std::fscanf(f.get(), "%59s", word) == 1;
    f.reset();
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
