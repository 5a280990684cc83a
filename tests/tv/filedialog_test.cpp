// The file dialog over a scratch directory.
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "tv_fixture.h"

namespace fs = std::filesystem;
using namespace tv;

class FileDialogTest : public TvTest {
protected:
  // Builds a scratch tree under the temp directory, named by process id, so that runs in separate
  // processes do not share it. remove_all first clears whatever an earlier run left behind. The
  // tree holds two files that match "*.S2" only when case is ignored, a ".txt" file, a file inside
  // "sub" and a hidden file. It then makes root the current directory, so each dialog opens there
  // and the expected paths can be built from root.
  void SetUp() override {
    root = fs::temp_directory_path() / ("tvfd_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    fs::create_directories(root / "Another");
    // Each temporary ofstream writes one byte and closes at the end of the statement, so the files
    // exist before any dialog reads the directory.
    for (const char *n : {"b.S2", "a.s2", "notes.txt", "sub/inner.s2", ".hidden.s2"}) std::ofstream(root / n) << "x";
    oldCwd = fs::current_path();
    fs::current_path(root);
    TvTest::SetUp();
  }
  // The current directory goes back to oldCwd before root is removed. The change-directory test
  // leaves the process inside root/sub, and this step undoes that.
  void TearDown() override {
    TvTest::TearDown();
    fs::current_path(oldCwd);
    fs::remove_all(root);
  }
  // Reads rows 0 to range-1 of the dialog's list as the user sees them. getText gets at most 255
  // characters, which leaves room in buf for the terminator.
  std::vector<std::string> entries(TFileDialog *d) {
    std::vector<std::string> v;
    for (int i = 0; i < d->fileList->range; ++i) {
      char buf[256];
      d->fileList->getText(buf, i, 255);
      v.push_back(buf);
    }
    return v;
  }
  fs::path root, oldCwd;
};

// Matching files come first in order, then "../" and the subdirectories, each with a trailing
// slash. The ".txt" file is left out, and so are the hidden file and the file inside "sub".
// d->directory always ends in a slash.
TEST_F(FileDialogTest, ListsMatchingFilesThenDirectories) {
  auto *d = new TFileDialog("*.S2", "Input file name", "~F~ilename", fdOKButton, 1);
  std::vector<std::string> expected = {"a.s2", "b.S2", "../", "Another/", "sub/"};
  EXPECT_EQ(entries(d), expected);
  EXPECT_EQ(d->directory, root.string() + "/");
  TObject::destroy(d);
}

TEST_F(FileDialogTest, ShowsTitleLabelButtonsAndList) {
  auto *d = new TFileDialog("*.S2", "Input file name", "~F~ilename", fdOKButton, 1);
  bool shown = false;
  // The action runs when the dialog loop reaches it in the queue, after the dialog has been drawn.
  // The Esc queued next then cancels the dialog.
  test::pushAction([&] {
    shown = test::contains("Input file name") && test::contains("Filename") && test::contains("OK") &&
            test::contains("Cancel") && test::contains("a.s2") && test::contains("Files");
  });
  test::pushKey(kbEsc);
  EXPECT_EQ(TProgram::deskTop->execView(d), cmCancel);
  EXPECT_TRUE(shown);
  TObject::destroy(d);
}

TEST_F(FileDialogTest, TypedNameGivesFullPath) {
  auto *d = new TFileDialog("*.S2", "Input file name", "~F~ilename", fdOKButton, 1);
  // "\r" acts as Enter. A plain file name ends the dialog with cmFileOpen, and getData gives the
  // absolute path under root.
  test::pushText("a.s2\r");
  ushort c = TProgram::deskTop->execView(d);
  EXPECT_EQ(c, cmFileOpen);
  char path[tvMaxPath];
  d->getData(path);
  EXPECT_EQ(std::string(path), (root / "a.s2").string());
  TObject::destroy(d);
}

TEST_F(FileDialogTest, NameWithoutExtensionTakesTheWildcards) {
  // "prog" has no extension, so it takes the one from the wildcard: "prog" plus ".TKL" gives
  // root/prog.TKL. The file does not have to exist.
  auto *d = new TFileDialog("*.TKL", "Modify file", "Filename", fdOKButton, 1);
  test::pushText("prog\r");
  EXPECT_NE(TProgram::deskTop->execView(d), cmCancel);
  char path[tvMaxPath];
  d->getFileName(path);
  EXPECT_EQ(std::string(path), (root / "prog.TKL").string());
  TObject::destroy(d);
}

// A name with a wildcard does not end the dialog. It rereads the list with the new pattern, stores
// the pattern in wildCard and shows directory plus pattern in the info area.
TEST_F(FileDialogTest, TypingAWildcardRereadsTheListAndStaysOpen) {
  auto *d = new TFileDialog("*.S2", "Input file name", "Filename", fdOKButton, 1);
  std::vector<std::string> afterWild;
  bool infoShown = false;
  test::pushText("*.txt\r");
  test::pushAction([&] {
    afterWild = entries(d);
    infoShown = test::contains(root.string() + "/*.txt");
  });
  test::pushKey(kbEsc);
  EXPECT_EQ(TProgram::deskTop->execView(d), cmCancel);
  std::vector<std::string> expected = {"notes.txt", "../", "Another/", "sub/"};
  EXPECT_EQ(afterWild, expected);
  EXPECT_TRUE(infoShown);
  EXPECT_STREQ(d->wildCard, "*.txt");
  TObject::destroy(d);
}

// Typing "sub" enters that directory and moves focus to the list. The list in sub is {"inner.s2",
// "../"}, so one Down followed by Enter returns to root. queueRanDry being false shows that the
// final Esc closed the dialog, and that the loop did not end because the queue was empty; both
// cases return cmCancel.
TEST_F(FileDialogTest, EnteringDirectoriesByNameAndFromTheList) {
  auto *d = new TFileDialog("*.S2", "Input file name", "Filename", fdOKButton, 1);
  std::string dirAfterTyping, dirAfterList;
  std::vector<std::string> inSub;
  test::pushText("sub\r");   // a directory name: enters it, dialog stays open
  test::pushAction([&] {
    dirAfterTyping = d->directory;
    inSub = entries(d);
  });
  // the list has the focus now; ".." is the second entry: choose it with Enter
  test::pushKey(kbDown);
  test::pushKey(kbEnter);
  test::pushAction([&] { dirAfterList = d->directory; });
  test::pushKey(kbEsc);
  EXPECT_EQ(TProgram::deskTop->execView(d), cmCancel);
  EXPECT_EQ(dirAfterTyping, (root / "sub").string() + "/");
  EXPECT_EQ(inSub, (std::vector<std::string>{"inner.s2", "../"}));
  EXPECT_EQ(dirAfterList, root.string() + "/");
  EXPECT_FALSE(test::queueRanDry());
  TObject::destroy(d);
}

TEST_F(FileDialogTest, DoubleClickOnAFileChoosesIt) {
  auto *d = new TFileDialog("*.S2", "Input file name", "Filename", fdOKButton, 1);
  TPoint at{-1, -1};
  // The click is queued from inside an action, so it lands after the list is drawn and its screen
  // position is known. If "b.S2" is not found, no click is queued, the queue runs dry and the
  // cmFileOpen check fails.
  test::pushAction([&] {
    at = test::find("b.S2");
    if (at.x >= 0) test::pushClick(at.x, at.y, true);
  });
  ushort c = TProgram::deskTop->execView(d);
  EXPECT_EQ(c, cmFileOpen);
  char path[tvMaxPath];
  d->getData(path);
  EXPECT_EQ(std::string(path), (root / "b.S2").string());
  TObject::destroy(d);
}

TEST_F(FileDialogTest, InvalidNameShowsErrorAndStaysOpen) {
  auto *d = new TFileDialog("*.S2", "Input file name", "Filename", fdOKButton, 1);
  bool error = false;
  // The directory does not exist, so the dialog shows an error box instead of closing. That is why
  // two Esc keys are needed.
  test::pushText("/no/such/dir/x.s2\r");
  test::pushAction([&] { error = test::contains("Invalid file name.") && test::contains("Error"); });
  test::pushKey(kbEsc);   // closes the error box
  test::pushKey(kbEsc);   // closes the dialog
  EXPECT_EQ(TProgram::deskTop->execView(d), cmCancel);
  EXPECT_TRUE(error);
  EXPECT_FALSE(test::queueRanDry());
  TObject::destroy(d);
}

TEST_F(FileDialogTest, ClearButtonEndsWithFileClear) {
  // fdClearButton adds a Clear button. Alt-C presses it, and the dialog returns cmFileClear
  // instead of a file command.
  auto *d = new TFileDialog("*.S2", "t", "Filename", fdOKButton | fdClearButton, 1);
  test::pushKey(kbAltC);
  EXPECT_EQ(TProgram::deskTop->execView(d), cmFileClear);
  TObject::destroy(d);
}

TEST_F(FileDialogTest, SetDataPresetsTheName) {
  auto *d = new TFileDialog("*.S2", "Output file name", "File to output", fdOKButton, 1);
  char name[] = "out.S2";
  // setData fills the name line, so a bare Enter accepts it, and the name is resolved against
  // root.
  d->setData(name);
  test::pushKey(kbEnter);
  EXPECT_NE(TProgram::deskTop->execView(d), cmCancel);
  char path[tvMaxPath];
  d->getData(path);
  EXPECT_EQ(std::string(path), (root / "out.S2").string());
  TObject::destroy(d);
}

TEST_F(FileDialogTest, HistoryKeepsEnteredNames) {
  // Clearing the history first makes the count depend only on this test. History list 7 is the one
  // given to the dialog, and its newest entry, at index count-1, is the name as typed, not the
  // full path.
  clearHistory();
  auto *d = new TFileDialog("*.S2", "t", "Filename", fdOKButton, 7);
  test::pushText("a.s2\r");
  TProgram::deskTop->execView(d);
  TObject::destroy(d);
  ASSERT_GE(historyCount(7), 1);
  EXPECT_STREQ(historyStr(7, historyCount(7) - 1), "a.s2");
}

TEST_F(FileDialogTest, ChDirDialogChangesTheCurrentDirectory) {
  auto *d = new TChDirDialog(0, 0);
  // Alt-N moves the focus to the name line before the text is typed. An accepted name changes the
  // process's own current directory, which TearDown restores.
  test::pushKey(kbAltN);   // to the name line
  test::pushText("sub\r");
  EXPECT_EQ(TProgram::deskTop->execView(d), cmOK);
  TObject::destroy(d);
  EXPECT_EQ(fs::current_path(), root / "sub");
}

TEST_F(FileDialogTest, ChDirDialogRejectsMissingDirectory) {
  auto *d = new TChDirDialog(0, 0);
  bool error = false;
  test::pushKey(kbAltN);
  // A missing directory brings up an error box, which the first Esc closes. The second Esc cancels
  // the dialog, and the current directory stays root.
  test::pushText("nowhere\r");
  test::pushAction([&] { error = test::contains("Invalid directory"); });
  test::pushKey(kbEsc);
  test::pushKey(kbEsc);
  EXPECT_EQ(TProgram::deskTop->execView(d), cmCancel);
  EXPECT_TRUE(error);
  EXPECT_EQ(fs::current_path(), root);
  TObject::destroy(d);
}

// The cases show that matching ignores case ("*.S2" matches "a.s2"). A trailing '?' may match
// nothing ("*.S2?" matches "a.S2"), "*.*" matches a name with no dot, and a leading '?' stands for
// exactly one character ("?.TKL" does not match "ab.TKL").
TEST(Wildcard, Matching) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } cases[] = {{"*.S2", "a.s2", true},   {"*.S2", "a.s2x", false}, {"*.S2?", "a.S21", true},
               {"*.S2?", "a.S2", true}, {"*.*", "README", true},  {"?.TKL", "ab.TKL", false},
               {"a*b*c", "aXbYc", true}, {"*", "x", true}};
  for (auto &c : cases) EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}
