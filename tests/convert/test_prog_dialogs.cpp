// "Convert TKL prog.", "Check TKL prog." and "Show syntax version" with the
// stand-in checker program.
#include <chrono>
#include <cstdlib>

#include "convert/syntax_check.h"
#include "shell/operations.h"
#include "ui_fixture.h"

namespace {

class ConvertProgUi : public ConvertUi {
protected:
  // The checker program reads both variables, so they are cleared to keep one test's setting out
  // of the next.
  void TearDown() override {
    unsetenv("FAKE_CHECKER_VERSION");
    unsetenv("FAKE_CHECKER_PLANT");
    ConvertUi::TearDown();
  }
  // The arguments of every checker call, argv[0] left out, calls separated by "--".
  std::string CheckerCalls() const {
    // Each call logs its argv and then "--". first_of_call drops the first line and each line
    // after a "--", which is argv[0]. The lines GRAMBCR.EXE, p.tkl, out, -- give p.tkl, out, --.
    std::string calls, log = ReadBytes(dir / "checker_args.txt");
    bool first_of_call = true;
    std::size_t pos = 0, lf;
    while ((lf = log.find('\n', pos)) != std::string::npos) {
      const std::string line = log.substr(pos, lf - pos);
      if (!first_of_call) calls += line + "\n";
      first_of_call = line == "--";
      pos = lf + 1;
    }
    return calls;
  }
};

// Outside quotes there are blanks, a tab, a remark after ':' and CR-LF line ends. The quoted part
// holds a ':' and bytes above 0x7F, which must survive the compaction.
const std::string kProgram = "A = 1 : set A\r\n\tPRINT \"x : y\xE9\x80\xFF\"\r\n";

}  // namespace

TEST_F(ConvertProgUi, CheckedCompactedAndWritten) {
  InstallChecker(Prog("GRAMBCR.EXE"));
  const std::string tkl = dir / "my prog.tkl";
  WriteBytes(tkl, kProgram);
  Enter(tkl);
  tv::test::pushAction([] {
    // the output name is proposed from the program's name
    EXPECT_TRUE(tv::test::contains("my prog.S2")) << tv::test::screenText();
  });
  tv::test::pushKey(kbEnter);
  ExpectBox("Conversion ready.");
  convert_progfile();

  // The checker runs once, given the program and then the work file.
  EXPECT_EQ(CheckerCalls(), tkl + "\n" + tempfile_name + "\n--\n");
  const std::string s2 = ReadBytes(dir / "my prog.S2");
  EXPECT_EQ(s2.substr(0, 17), "S00600004844521B\n");
  // The compacted program is 20 bytes: a first record of 18 bytes at 0x814000, then, 49 characters
  // further on (one full record line), a record of 2 bytes at 0x814012.
  EXPECT_EQ(s2.substr(17, 10), "S216814000");
  EXPECT_EQ(s2.substr(17 + 49, 10), "S206814012");  // 20 bytes: 18 + 2
  EXPECT_EQ(std::string(filename), dir / "my prog.S2");
  EXPECT_FALSE(std::filesystem::exists(tempfile_name));
#ifdef SREC_CAT
  const std::string cmd = std::string(SREC_CAT) + " '" + (dir / "my prog.S2") +
                          "' -motorola -offset -0x814000 -o '" + (dir / "back.bin") +
                          "' -binary 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Outside quotes the blanks, the tab and the remark are gone and line ends are reduced to CR.
  // The quoted text is kept byte for byte.
  EXPECT_EQ(ReadBytes(dir / "back.bin"), "A=1\rPRINT\"x : y\xE9\x80\xFF\"\r");
#endif
}

TEST_F(ConvertProgUi, HhtUsesItsCheckerAndBase) {
  download_mode = HHT;
  InstallChecker(Prog("GRAMHHT.EXE"));
  WriteBytes(dir / "p.tkl", "X\r\n");
  Enter(dir / "p.tkl");
  Enter(dir / "p.s2");
  ExpectBox("Conversion ready.");
  convert_progfile();
  // HHT programs load at 0x210000, and X with CR makes one record of two data bytes.
  EXPECT_EQ(ReadBytes(dir / "p.s2"), "S00600004844521B\nS206210000580D73\n");
}

TEST_F(ConvertProgUi, RemarksOnlyGivesTheHeaderAlone) {
  InstallChecker(Prog("GRAMBCR.EXE"));
  WriteBytes(dir / "r.tkl", ": nothing but remarks\r\n   \r\n");
  Enter(dir / "r.tkl");
  Enter(dir / "r.s2");
  ExpectBox("Conversion ready.");
  convert_progfile();
  // A program of remarks and blank lines compacts to nothing, so only the header is written.
  EXPECT_EQ(ReadBytes(dir / "r.s2"), "S00600004844521B\n");
}

// The missing checker is named after the mode. With HHT that is GRAMHHT.EXE, even though
// GRAMBCR.EXE is installed.
TEST_F(ConvertProgUi, MissingInputOrChecker) {
  Enter(dir / "none.tkl");
  ExpectBox("File not found");
  convert_progfile();

  WriteBytes(dir / "p.tkl", "X\r\n");
  Enter(dir / "p.tkl");
  ExpectBox("GRAMBCR.EXE not found");
  convert_progfile();

  download_mode = HHT;
  InstallChecker(Prog("GRAMBCR.EXE"));
  Enter(dir / "p.tkl");
  ExpectBox("GRAMHHT.EXE not found");
  convert_progfile();
  EXPECT_FALSE(std::filesystem::exists(dir / "p.S2"));
}

// The checker's exit code 2 brings the question, and refusing leaves the report in the work file.
// Accepting starts the editor on the report and the program, keeps the work file and writes no
// output.
TEST_F(ConvertProgUi, SyntaxErrorsOfferTheEditor) {
  InstallChecker(Prog("GRAMBCR.EXE"));
  WriteBytes(dir / "bad.tkl", "A=1\r\nERROR\r\n");
  Enter(dir / "bad.tkl");
  Answer("There are syntax errors", kbAltN);
  convert_progfile();
  EXPECT_EQ(app->editor_starts, 0);
  EXPECT_EQ(ReadBytes(tempfile_name), "Syntax error in line 2\n");

  Enter(dir / "bad.tkl");
  Answer("Start editor ?", kbAltY);
  convert_progfile();
  EXPECT_EQ(app->editor_starts, 1);
  // report and program side by side
  EXPECT_TRUE(tv::test::contains("Syntax error in line 2")) << tv::test::screenText();
  EXPECT_TRUE(tv::test::contains("ERROR")) << tv::test::screenText();
  EXPECT_TRUE(std::filesystem::exists(tempfile_name));
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.S2"));
}

TEST_F(ConvertProgUi, CancelledOutputClearsTheName) {
  InstallChecker(Prog("GRAMBCR.EXE"));
  WriteBytes(dir / "p.tkl", "X\r\n");
  Enter(dir / "p.tkl");
  tv::test::pushKey(kbEsc);
  convert_progfile();
  // Esc at the output dialog empties the global filename.
  EXPECT_EQ(std::string(filename), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "p.S2"));
}

// In these modes the checker is looked for only in the current directory, and its report goes to
// result.tmp there. After the editor starts with MZN, that file is removed, and Esc at the file
// dialog empties filename.
TEST_F(ConvertProgUi, CheckTklFilesOnJvkAndMzn) {
  download_mode = JVK;
  WriteBytes(dir / "ok.tkl", "X\r\n");
  WriteBytes(dir / "bad file.tkl", "ERROR\r\n");

  Enter(dir / "ok.tkl");
  ExpectBox("Error calling syntax checker");  // no GRAMJVK.EXE in the current directory
  check_tkl_files();

  InstallChecker(Prog("GRAMJVK.EXE"));  // the program directory does not count
  Enter(dir / "ok.tkl");
  ExpectBox("Error calling syntax checker");
  check_tkl_files();

  InstallChecker(dir / "GRAMJVK.EXE");
  Enter(dir / "ok.tkl");  // no message at all
  check_tkl_files();
  EXPECT_EQ(CheckerCalls(), dir / "ok.tkl" + "\nresult.tmp\n--\n");

  Enter(dir / "bad file.tkl");
  Answer("There are syntax errors", kbAltN);
  check_tkl_files();
  EXPECT_EQ(ReadBytes(dir / "result.tmp"), "Syntax error in line 1\n");

  download_mode = MZN;
  InstallChecker(dir / "GRAMMZN.EXE");
  Enter(dir / "bad file.tkl");
  Answer("There are syntax errors", kbAltY);
  check_tkl_files();
  EXPECT_EQ(app->editor_starts, 1);
  EXPECT_TRUE(tv::test::contains("Syntax error in line 1"));
  EXPECT_FALSE(std::filesystem::exists(dir / "result.tmp"));

  tv::test::pushKey(kbEsc);
  check_tkl_files();
  EXPECT_EQ(std::string(filename), "");
}

TEST_F(ConvertProgUi, SyntaxVersion) {
  ExpectBox("GRAMBCR.EXE not found");
  ShowSynVer();

  InstallChecker(Prog("GRAMBCR.EXE"));
  ExpectBox("Syntax : version not available");
  ShowSynVer();

  // The leading blanks are skipped and only the first word is shown. The stale GRAMVER.TXT is
  // overwritten by the checker and removed afterwards.
  setenv("FAKE_CHECKER_VERSION", "  V2.07 of the checker\n", 1);
  WriteBytes(dir / "GRAMVER.TXT", "stale");
  ExpectBox("Syntax : V2.07");
  ShowSynVer();
  // There is one call for each ShowSynVer after the checker was installed. The first ShowSynVer,
  // with no checker, never ran it.
  EXPECT_EQ(CheckerCalls(), "/?\nGRAMVER.TXT\n--\n/?\nGRAMVER.TXT\n--\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "GRAMVER.TXT"));

  char text[66] = "untouched";
  download_mode = MZN;
  ExpectBox("GRAMMZN.EXE not found");
  // With the checker missing, the text is left as it was.
  EXPECT_EQ(GetSyntaxVersion(text), 0);
  EXPECT_STREQ(text, "untouched");
  InstallChecker(Prog("GRAMMZN.EXE"));
  EXPECT_EQ(GetSyntaxVersion(text), 2);
  EXPECT_STREQ(text, "V2.07");
  ShowSynVer();  // nothing in the JVK and MZN families
}

TEST_F(ConvertProgUi, AVersionFileThatIsNoPlainFileIsNotRead) {
  // A FIFO nobody writes into would freeze the program; a link could show
  // any file's first word.
  InstallChecker(Prog("GRAMBCR.EXE"));
  WriteBytes(dir / "other.txt", "SECRET words");
  // The checker leaves a FIFO, then a link to other.txt, where the version file goes. Each must be
  // refused within a second: the box shows no version and other.txt stays as it was.
  for (const std::string &plant : {std::string("fifo"), dir / "other.txt"}) {
    SCOPED_TRACE(plant);
    setenv("FAKE_CHECKER_PLANT", plant.c_str(), 1);
    ExpectBox("Syntax : version not available");
    const auto start = std::chrono::steady_clock::now();
    ShowSynVer();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(ReadBytes(dir / "other.txt"), "SECRET words");
    // Removes what the checker left, so the next round starts without it.
    std::filesystem::remove(dir / "GRAMVER.TXT");
  }
}

TEST_F(ConvertProgUi, ProgramNotOverwrittenByItsOwnOutput) {
  InstallChecker(Prog("GRAMBCR.EXE"));
  WriteBytes(dir / "p.tkl", "X\r\n");
  Enter(dir / "p.tkl");
  // The program itself, named as the output, is refused.
  Enter(dir / "p.tkl");
  ExpectBox("The outputfile is already in use");
  tv::test::pushKey(kbEsc);  // the output dialog again: cancelled
  convert_progfile();
  EXPECT_EQ(ReadBytes(dir / "p.tkl"), "X\r\n");
}

// The converters exist only for BCR and HHT; elsewhere they ask nothing.
TEST_F(ConvertProgUi, ConvertersIdleInTheTerminalFamilies) {
  for (int16_t mode : {JVK, MZN}) {
    download_mode = mode;
    convert_progfile();
    convert_datafiles();
    ShowSynVer();
  }
  // Nothing was queued, so no dialog may have asked for a key, and the checker never ran.
  EXPECT_FALSE(tv::test::queueRanDry());
  EXPECT_FALSE(std::filesystem::exists(dir / "checker_args.txt"));
}
