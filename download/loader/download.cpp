// "Download": choosing the file, handing non-S2 files of the JVK and MZN
// families to upload.exe, and the pieces every family shares.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dos/files.h"
#include "dos/memory.h"
#include "dos/process.h"
#include "dos/speaker.h"
#include "link/device_link.h"
#include "link/serial_port.h"
#include "loader/download_steps.h"
#include "loader/s2_image.h"
#include "shell/app.h"
#include "shell/face.h"
#include "shell/file_dialog.h"
#include "shell/globals.h"
#include "tv/app.h"
#include "tv/consts.h"
#include "tv/controls.h"
#include "tv/history.h"
#include "tv/window.h"

namespace {

bool RecordFamily() { return download_mode == JVK || download_mode == MZN; }

// The file dialog of the family; false when cancelled (filename cleared).
bool ChooseDownloadFile() {
  const bool records = RecordFamily();
  auto *dialog = new TMyFileDialog(records ? "*.*" : "*.S2?", "Download file", "File to download",
                                   fdOKButton, 1);
  if (records) {
    historyAdd(1, "*.TKL");
    historyAdd(1, "*.S2?");
  }
  ushort command = TProgram::deskTop->execView(dialog);
  if (command != cmCancel) dialog->getData(filename);
  TObject::destroy(dialog);
  if (command == cmCancel) {
    filename[0] = '\0';
    return false;
  }
  return true;
}

const char *UploadMessage(int code, char *unknown, size_t size) {
  static const char *const kMessages[] = {
      "Uploading successful",          "Error opening COM port",
      "Uploading terminated by user",  "Terminal requested download of file",
      "Terminal terminated communications", "Uploading terminated after 3 retries",
      "Error opening file",            "Host and terminal out of sync",
      "Error reading file from disk",
  };
  if (code >= 0 && code < static_cast<int>(std::size(kMessages))) return kMessages[code];
  std::snprintf(unknown, size, "Unknown error %d", code);
  return unknown;
}

// upload.exe from the program's directory (any case of its name on disk).
std::string UploaderPath() {
  std::string path = std::string(program_path) + "upload.exe";
  if (auto on_disk = dos::find_file_nocase(path)) return *on_disk;
  return path;
}

}  // namespace

std::function<void(const char *text)> download_progress_observer;

void ShowProgress(ProgressText &window, const char *text) {
  window.ChangeText(text);
  if (download_progress_observer) download_progress_observer(text);
}

void SetDeviceRate(int32_t baud) { PortSetGreenleaf(port, baud, 'n', 8, 1); }

void EndBeep() { UserFace().DoneSignal(); }

bool AskRepeat() {
  // Nobody there to answer: the download is not repeated.
  const Question again{"Upload file again?", 0, cmCancel, 0, {7, 9, 36, 17},
                       {{8, 2, 21, 4, "O~K~", cmOK, false}, {8, 5, 21, 7, "~C~ancel", cmCancel, true}}};
  if (AskUser(again) != cmOK) return false;
  const Question ready{"Scanner ready?", 0, cmCancel, 0, {17, 11, 46, 19},
                       {{8, 5, 21, 7, "~C~ancel", cmCancel, false}, {8, 2, 21, 4, "O~K~", cmOK, false}}};
  return AskUser(ready) == cmOK;
}

std::string MemoryLine() {
  // Near heap: what the C heap holds free; far: what the system still offers.
  struct mallinfo2 heap = mallinfo2();
  char text[80];
  std::snprintf(text, sizeof text, "Mem: %lu  Far Mem: %lu", static_cast<unsigned long>(heap.fordblks),
                static_cast<unsigned long>(dos::free_memory()));
  return text;
}

void TMyApp::download() {
  if (!ChooseDownloadFile()) return;
  DownloadChosenFile();
}

void DownloadChosenFile() {
  if (!dos::file_readable(filename)) {
    Tell("File not found", mfError);
    return;
  }

  // ".S2" in any case: DOS names were upper case, Linux ones often are not.
  if (RecordFamily() && strcasestr(filename, ".S2") == nullptr) {
    // The uploader drives the port and the terminal itself.
    ClosePort();
    char port_arg[16];
    std::snprintf(port_arg, sizeof port_arg, "/p%d", port_number + 1);
    UserFace().LeaveScreen();
    int code = dos::run_program(UploaderPath(), {port_arg, filename});
    UserFace().ReturnToScreen();
    if (code == dos::kNotStarted) {
      Tell("Error calling upload", mfError);
      OpenPort();
      return;
    }
    char unknown[40];
    Tell(UploadMessage(code, unknown, sizeof unknown), code == 0 ? mfConfirmation : mfError);
    OpenPort();
    return;
  }

  UniqueFile file{std::fopen(filename, "rb")};
  if (!file) {
    Tell("File not found", mfError);
    return;
  }
  ProgressText window("Reading file");
  if (download_progress_observer) download_progress_observer("Reading file");
  if (RecordFamily()) DownloadRecords(file.get(), window);
  else DownloadImage(std::move(file), window);
}
