// "Convert TKL data" through its dialogs on the test screen.
#include "convert/data_image.h"
#include "shell/operations.h"
#include "ui_fixture.h"

namespace {

using ConvertDataUi = ConvertUi;

// Types a name into the name line and presses Insert (Enter), after typing an
// ID over the proposal when one is given.
void Insert(const std::string &name, const std::string &id = "") {
  // Ctrl-Y empties the name line before the name is typed, so each call starts from a blank line
  // whatever the last insert left.
  tv::test::pushKey(kbCtrlY);
  tv::test::pushText(name);
  if (id.empty()) {
    tv::test::pushKey(kbEnter);
    return;
  }
  tv::test::pushKey(kbTab);  // the history button takes no focus
  tv::test::pushText(id);
  tv::test::pushKey(kbShiftTab);  // Insert from the name line, which keeps the focus
  tv::test::pushKey(kbEnter);
}

// cmFileClear is the command of the dialog's OK button, which ends the selection.
void FinishSelection() { tv::test::pushCommand(cmFileClear); }

// The ID line of the centred 49x22 dialog: dialog (3, 6) on a 23-row desktop.
std::string ShownId() {
  // The dialog's left edge is (80 - 49) / 2 = 15 and the ID line spans columns 3 to 33 of it, so
  // the scan covers screen columns 18 to 48 on row 7 and returns the first non-blank character.
  for (int x = 15 + 3; x < 15 + 34; ++x)
    if (const char c = static_cast<char>(tv::test::charAt(x, 1 + 6)); c != ' ') return {c};
  return "";
}

// Each letter owns four bytes at the image start; for 'C' these are bytes 8 to 11. They hold the
// file's start and end offset, big-endian, or FF FF FF FF for an unused letter.
std::string Entry(const std::string &image, char id) {
  return image.substr(static_cast<std::size_t>(4 * (id - 'A')), 4);
}

// The data image carried by an S2 file the converter wrote (records in order).
std::string ImageOf(const std::string &s2) {
  std::string image;
  // Skips the header line. Each record's count (characters 2-3) covers three address bytes, the
  // data and one checksum byte, so the data starts at character 10 and there are count - 4 data
  // bytes.
  std::size_t pos = s2.find('\n') + 1;
  while (pos < s2.size()) {
    const std::size_t lf = s2.find('\n', pos);
    const std::string line = s2.substr(pos, lf - pos);
    const std::size_t count = std::stoul(line.substr(2, 2), nullptr, 16);
    for (std::size_t i = 0; i + 4 < count; ++i)
      image += static_cast<char>(std::stoul(line.substr(10 + 2 * i, 2), nullptr, 16));
    pos = lf + 1;
  }
  return image;
}

}  // namespace

// "abc\r\n" gives three bytes plus FF, so the image is 104 + 4 = 108 bytes, written as six records
// of 18 data bytes from 0x81C000. A's entry reads start 0x68 (104) and end 0x6C (108).
TEST_F(ConvertDataUi, WorkedExampleThroughTheDialogs) {
  WriteBytes(dir / "a.dat", "abc\r\n");
  Insert("a.dat");
  FinishSelection();
  Enter(dir / "out.s2");
  ExpectBox("Conversion ready.");
  convert_datafiles();

  const std::string ff14 = Repeat("FF", 14), ff18 = Repeat("FF", 18);
  EXPECT_EQ(ReadBytes(dir / "out.s2"), "S00600004844521B\n"
                                       "S21681C0000068006C" + ff14 + "E2\n"
                                       "S21681C012" + ff18 + "A8\n"
                                       "S21681C024" + ff18 + "96\n"
                                       "S21681C036" + ff18 + "84\n"
                                       "S21681C048" + ff18 + "72\n"
                                       "S21681C05A" + ff14 + "616263FF37\n");
  EXPECT_FALSE(std::filesystem::exists(tempfile_name));
}

// The proposal is the lowest free letter: it stays A while C and B are typed, and once a takes A
// the free one is D. Sizes: a stops at Ctrl-Z (1), b is empty (0), c gives cc plus FF (3), and the
// LF-only lines give xy (2).
TEST_F(ConvertDataUi, IdsProposedTypedAndOrderedByLetter) {
  WriteBytes(dir / "c.dat", "cc\r\n");
  WriteBytes(dir / "a.dat", "a\x1A" "junk");
  WriteBytes(dir / "b.dat", "");
  WriteBytes(dir / "unix.dat", "x\ny\n");
  tv::test::pushAction([] { EXPECT_EQ(ShownId(), "A"); });
  Insert("c.dat", "c");  // lower case is stored as C
  tv::test::pushAction([] { EXPECT_EQ(ShownId(), "A"); });
  Insert("b.dat", "B");
  tv::test::pushAction([] { EXPECT_EQ(ShownId(), "A"); });
  Insert("a.dat");
  tv::test::pushAction([] { EXPECT_EQ(ShownId(), "D"); });
  Insert("unix.dat");
  FinishSelection();
  Enter(dir / "out.s2");
  ExpectBox("Conversion ready.");
  convert_datafiles();

  const std::string image = ImageOf(ReadBytes(dir / "out.s2"));
  ASSERT_EQ(image.size(), 104u + 1 + 0 + 3 + 2);
  EXPECT_EQ(Entry(image, 'A'), std::string("\x00\x68\x00\x69", 4));
  EXPECT_EQ(Entry(image, 'B'), std::string("\x00\x69\x00\x69", 4));
  EXPECT_EQ(Entry(image, 'C'), std::string("\x00\x69\x00\x6C", 4));
  EXPECT_EQ(Entry(image, 'D'), std::string("\x00\x6C\x00\x6E", 4));
  EXPECT_EQ(Entry(image, 'E'), "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(image.substr(104), "acc\xFFxy");
}

// OK with nothing inserted is refused, '1' is no letter, and 'q' is stored as Q and so clashes.
// Only a.dat is converted, and naming it as the output leaves it unchanged.
TEST_F(ConvertDataUi, RefusedIdsAndEmptySelection) {
  WriteBytes(dir / "a.dat", "1");
  WriteBytes(dir / "b.dat", "2");
  FinishSelection();
  ExpectBox("No files selected");
  Insert("a.dat", "1");
  ExpectBox("Illegal file ID");
  Insert("a.dat", "Q");
  Insert("b.dat", "q");
  ExpectBox("Id is already in use");
  FinishSelection();
  Enter(dir / "a.dat");
  ExpectBox("The outputfile is already in use");
  Enter(dir / "out.s2");
  ExpectBox("Conversion ready.");
  convert_datafiles();

  const std::string image = ImageOf(ReadBytes(dir / "out.s2"));
  EXPECT_EQ(Entry(image, 'Q'), std::string("\x00\x68\x00\x69", 4));
  EXPECT_EQ(image.substr(104), "1");
  EXPECT_EQ(ReadBytes(dir / "a.dat"), "1");
}

// 26 inserts take every letter through the proposal, so the 27th has no ID left to offer.
TEST_F(ConvertDataUi, AllLettersUsedRefusesTheNextInsert) {
  WriteBytes(dir / "x.dat", "");
  for (int i = 0; i < 26; ++i) Insert("x.dat");
  Insert("x.dat");
  ExpectBox("Illegal file ID");
  FinishSelection();
  tv::test::pushKey(kbEsc);  // cancel the output dialog
  convert_datafiles();
  EXPECT_FALSE(std::filesystem::exists(tempfile_name));
}

TEST_F(ConvertDataUi, CancelWritesNothing) {
  WriteBytes(dir / "a.dat", "abc");
  Insert("a.dat");
  tv::test::pushKey(kbEsc);
  convert_datafiles();

  Insert("a.dat");
  FinishSelection();
  tv::test::pushKey(kbEsc);
  convert_datafiles();
  EXPECT_FALSE(std::filesystem::exists(tempfile_name));
  // Only a.dat and the fixture's prog directory remain: no output and no work file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                          std::filesystem::directory_iterator()),
            2);  // a.dat and prog/
}

// 40000 + 25432 data bytes plus the 104-byte directory reach 65536, one past what a 16-bit offset
// holds. The box comes without any output dialog, so out.s2 keeps its text.
TEST_F(ConvertDataUi, SixteenBitOverflowRefusedBeforeWriting) {
  WriteBytes(dir / "big.dat", std::string(40000, 'x'));
  WriteBytes(dir / "more.dat", std::string(25432, 'y'));  // 104 + 65432 = 65536
  WriteBytes(dir / "out.s2", "keep me");
  Insert("big.dat");
  Insert("more.dat");
  FinishSelection();
  ExpectBox("The data files exceed 64 KB");
  convert_datafiles();
  EXPECT_EQ(ReadBytes(dir / "out.s2"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(tempfile_name));
}

// gone.dat is accepted at insert even though it does not exist. The conversion fails when it opens
// the file, after the output was already created empty.
TEST_F(ConvertDataUi, MissingDataFileStopsTheConversion) {
  Insert("gone.dat");
  FinishSelection();
  Enter(dir / "out.s2");
  ExpectBox("Could not open selected file");
  convert_datafiles();
  EXPECT_EQ(ReadBytes(dir / "out.s2"), "");
}

// With HHT the records start at 0x140000. The 104-byte image is five records of 18 bytes and a
// sixth of 14 at 0x14005A (5 x 18 = 90).
TEST_F(ConvertDataUi, HhtBaseAddress) {
  download_mode = HHT;
  WriteBytes(dir / "a.dat", "");
  Insert("a.dat");
  FinishSelection();
  Enter(dir / "out.s2");
  ExpectBox("Conversion ready.");
  convert_datafiles();
  const std::string s2 = ReadBytes(dir / "out.s2");
  EXPECT_EQ(s2.substr(17, 10), "S216140000");
  EXPECT_NE(s2.find("S21214005A"), std::string::npos);  // sixth record: 14 bytes
}

TEST_F(ConvertDataUi, WildcardOrDirectoryIsNotInserted) {
  std::filesystem::create_directory(dir.path / "sub");
  WriteBytes(dir / "sub/s.dat", "s");
  // A wildcard or a directory re-reads the list and moves the focus to it;
  // Shift-Tab twice goes back past the ID line to the name line.
  auto back_to_name = [] {
    tv::test::pushKey(kbShiftTab);
    tv::test::pushKey(kbShiftTab);
  };
  // A pattern or a directory name changes the list instead of inserting. Nothing is inserted until
  // s.dat, which is read from sub.
  Enter("*.TXT");
  back_to_name();
  Enter("*.DAT");
  back_to_name();
  Enter("sub");
  back_to_name();
  Insert("s.dat");
  FinishSelection();
  Enter(dir / "out.s2");
  ExpectBox("Conversion ready.");
  convert_datafiles();
  const std::string image = ImageOf(ReadBytes(dir / "out.s2"));
  EXPECT_EQ(Entry(image, 'A'), std::string("\x00\x68\x00\x69", 4));
  EXPECT_EQ(Entry(image, 'B'), "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(image.substr(104), "s");
}
