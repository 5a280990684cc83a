// "Convert TKL data": up to 26 data files, each tagged with a letter, packed
// behind a directory into one S2 file for the device's data flash.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "convert/data_file_dialog.h"
#include "convert/data_image.h"
#include "convert/file_prompt.h"
#include "convert/temp_to_s2.h"
#include "convert/owned_file.h"
#include "dos/files.h"
#include "dos/safe_files.h"
#include "shell/boxes.h"
#include "shell/globals.h"
#include "shell/operations.h"
#include "tv/app.h"

namespace {

struct DataFileEntry {
  char id;
  std::string name;
};

const DataFileEntry *FindId(const std::vector<DataFileEntry> &files, char id) {
  auto it = std::find_if(files.begin(), files.end(), [id](const auto &f) { return f.id == id; });
  return it == files.end() ? nullptr : &*it;
}

// First free letter; one past 'Z' when all are used, which the ID check refuses.
char ProposeId(const std::vector<DataFileEntry> &files) {
  char id = 'A';
  while (id <= 'Z' && FindId(files, id)) ++id;
  return id;
}

// Reads the selected files in ID order. False after showing why not.
bool ReadDataFiles(const std::vector<DataFileEntry> &files, DataFileContents &contents) {
  for (int k = 0; k < kDataFileIds; ++k) {
    const DataFileEntry *f = FindId(files, static_cast<char>('A' + k));
    if (!f) continue;
    bool refused = false;
    OwnedFile in = OpenInputFile(f->name, refused);
    if (refused) return false;
    auto &bytes = contents[k].emplace();
    if (!in || !ConvertDataFile(in.get(), bytes)) {
      ShowError("Could not open selected file");
      return false;
    }
  }
  return true;
}

constexpr const char *kTooLarge = "The data files exceed 64 KB";

// The directory's offsets are 16 bits wide, so an image that reaches 64 KB is
// refused before anything is written. Files that cannot be read count as
// empty here; reading them again later reports them.
bool DataFitsOffsets(const std::vector<DataFileEntry> &files) {
  std::size_t total = kDataDirectorySize;
  for (const auto &f : files) {
    std::string error;
    OwnedFile in = dos::open_regular_file(f.name, error);
    if (!in) continue;
    std::vector<uint8_t> bytes;
    ConvertDataFile(in.get(), bytes);
    total += bytes.size();
  }
  return total < kDataImageLimit;
}

// Steps of the selection dialog. False when the user cancelled.
bool SelectDataFiles(std::vector<DataFileEntry> &files) {
  auto *dialog = new TDataFileDialog;
  for (;;) {
    dialog->SetID(ProposeId(files));
    const ushort command = TProgram::deskTop->execView(dialog);
    if (command == cmFileClear) {
      if (!files.empty()) break;
      ShowError("No files selected");
      continue;
    }
    if (command != cmOK) {
      TObject::destroy(dialog);
      return false;
    }
    dialog->getFileName(filename);
    const char id = static_cast<char>(std::toupper(static_cast<unsigned char>(dialog->fileID->data[0])));
    if (id < 'A' || id > 'Z')
      ShowError("Illegal file ID");
    else if (FindId(files, id))
      ShowError("Id is already in use");
    else if (IsWorkFile(filename))  // emptied when the conversion starts
      ShowError("The outputfile is already in use");
    else
      files.push_back({id, filename});
  }
  TObject::destroy(dialog);
  return true;
}

}  // namespace

void convert_datafiles() {
  const auto base = DataImageBase(download_mode);
  if (!base) return;  // offered only where the device has a data area for it

  CloseAll();
  std::vector<DataFileEntry> files;
  if (!SelectDataFiles(files)) return;
  if (!DataFitsOffsets(files)) {
    ShowError(kTooLarge);
    return;
  }
  std::vector<std::string> inputs;
  for (const auto &f : files) inputs.push_back(f.name);
  const auto output_dialog = [] {
    return new TFileDialog("*.S2", "Output file name", "File to output", fdOKButton, 1);
  };
  if (!AskOutputName(output_dialog, inputs)) return;

  DataFileContents contents;
  if (!ReadDataFiles(files, contents)) return;
  const auto image = BuildDataImage(contents);
  if (!image) {
    ShowError(kTooLarge);
    return;
  }
  std::string error;
  OwnedFile temp = dos::create_work_stream(tempfile_name, error);
  if (!temp) {
    ShowError("Could not open temp. file");
    return;
  }
  if (std::fwrite(image->data(), 1, image->size(), temp.get()) != image->size() ||
      !CloseFile(temp)) {
    ShowError("Could not write temp. file");
    return;
  }

  // An output that cannot be created: the name is asked again.
  while (WriteTempFileAsS2(filename, *base, "Could not open temp. file") == TempToS2::CreateFailed) {
    ShowError("File creation error");
    if (!AskOutputName(output_dialog, inputs)) return;
  }
}
