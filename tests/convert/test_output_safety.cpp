// The converters never destroy a file without asking, never write into their
// own work file, never read what is not a regular file, and never write an
// image past the device's 24-bit addresses.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "shell/operations.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kS2 = "S20781C00061626391\n";

class OutputSafety : public ConvertUi {
public:
  // Keys that bring each converter to its output dialog, with its inputs made.
  void DataToOutput() {
    WriteBytes(dir / "a.dat", "abc\r\n");
    Enter("a.dat");                      // Insert, ID A
    tv::test::pushCommand(cmFileClear);  // OK
  }
  void ProgToOutput() {
    InstallChecker(Prog("GRAMBCR.EXE"));
    WriteBytes(dir / "p.tkl", "A = 1\r\n");
    Enter(dir / "p.tkl");
  }
  void CombineToOutput() {
    WriteBytes(dir / "one.s2", kS2);
    Enter(dir / "one.s2");
    Enter(dir / "one.s2");
  }
};

struct Converter {
  const char *name;
  void (OutputSafety::*to_output)();
  void (*run)();
};

const Converter kConverters[] = {
    {"data files", &OutputSafety::DataToOutput, convert_datafiles},
    {"program", &OutputSafety::ProgToOutput, convert_progfile},
    {"combine", &OutputSafety::CombineToOutput, CombineFiles},
};

// The last dialog's end: "Conversion ready." or the combine's "Ready".
void ExpectFinished(const Converter &c) {
  if (std::string(c.name) == "combine") {
    tv::test::pushAction([] { EXPECT_TRUE(tv::test::contains("Ready")) << tv::test::screenText(); });
    tv::test::pushKey(kbEnter);
  } else {
    tv::test::pushAction([] { EXPECT_TRUE(tv::test::contains("Conversion ready.")) << tv::test::screenText(); });
    tv::test::pushKey(kbEsc);
  }
}

void ExpectOverwriteQuestion() {
  tv::test::pushAction([] {
    EXPECT_TRUE(tv::test::contains("File already exists")) << tv::test::screenText();
    EXPECT_TRUE(tv::test::contains("Overwrite it ?"));
    EXPECT_NE(tv::test::row(1 + 6).find("Problem"), std::string::npos);  // at (20, 6, 60, 15)
  });
}

}  // namespace

TEST_F(OutputSafety, AnExistingOutputIsOverwrittenOnlyAfterYes) {
  for (const Converter &c : kConverters) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / "old.s2";
    WriteBytes(out, "firmware");
    // No: the output dialog again; Esc there: nothing written.
    (this->*c.to_output)();
    Enter(out);
    ExpectOverwriteQuestion();
    tv::test::pushKey(kbTab);  // Yes, Cancel, No
    tv::test::pushKey(kbTab);
    tv::test::pushKey(kbSpace);
    tv::test::pushAction([] { EXPECT_TRUE(tv::test::contains("Output file name")) << tv::test::screenText(); });
    tv::test::pushKey(kbEsc);
    c.run();
    EXPECT_EQ(ReadBytes(out), "firmware");
    EXPECT_FALSE(fs::exists(tempfile_name));

    // Cancel (the button, or Esc): the conversion ends, the file stays.
    for (bool button : {true, false}) {
      (this->*c.to_output)();
      Enter(out);
      ExpectOverwriteQuestion();
      if (button) {
        tv::test::pushKey(kbTab);
        tv::test::pushKey(kbSpace);
      } else {
        tv::test::pushKey(kbEsc);
      }
      c.run();
      EXPECT_EQ(ReadBytes(out), "firmware");
      EXPECT_FALSE(fs::exists(tempfile_name));
    }

    // Yes: written.
    (this->*c.to_output)();
    Enter(out);
    ExpectOverwriteQuestion();
    tv::test::pushKey(kbEnter);
    ExpectFinished(c);
    c.run();
    EXPECT_EQ(ReadBytes(out).substr(0, 17), "S00600004844521B\n");
    fs::remove(out);
  }
}

TEST_F(OutputSafety, TheWorkFileIsNeverTheOutput) {
  for (const Converter &c : kConverters) {
    SCOPED_TRACE(c.name);
    // A work file left by an earlier failure, named directly or through a link.
    WriteBytes(tempfile_name, "left over");
    fs::remove(dir / "link.s2");
    fs::create_symlink(tempfile_name, dir / "link.s2");
    for (const std::string &name : {std::string(tempfile_name), dir / "link.s2"}) {
      SCOPED_TRACE(name);
      (this->*c.to_output)();
      Enter(name);
      ExpectBox("The outputfile is already in use");
      tv::test::pushAction([] { EXPECT_TRUE(tv::test::contains("Output file name")) << tv::test::screenText(); });
      tv::test::pushKey(kbEsc);
      c.run();
      // The program's check rewrites the work file with its report anyway.
      if (c.run != convert_progfile) {
        EXPECT_EQ(ReadBytes(tempfile_name), "left over");
      }
      EXPECT_TRUE(fs::is_symlink(dir / "link.s2"));
    }
  }
}

TEST_F(OutputSafety, TheWorkFileIsNotADataFile) {
  WriteBytes(tempfile_name, "left over");
  Enter(tempfile_name);
  ExpectBox("The outputfile is already in use");
  tv::test::pushCommand(cmFileClear);  // nothing was inserted
  ExpectBox("No files selected");
  tv::test::pushKey(kbEsc);
  convert_datafiles();
  EXPECT_EQ(ReadBytes(tempfile_name), "left over");
}

TEST_F(OutputSafety, APlantedWorkFileLinkIsNotFollowed) {
  const std::string victim = dir / "notes.txt";
  WriteBytes(victim, "private notes");
  ::chmod(victim.c_str(), 0600);
  for (const Converter &c : kConverters) {
    if (std::string(c.name) == "combine") continue;  // uses no work file
    SCOPED_TRACE(c.name);
    fs::remove(tempfile_name);
    fs::create_symlink(victim, tempfile_name);
    (this->*c.to_output)();
    Enter(dir / "out.s2");
    ExpectFinished(c);
    c.run();
    EXPECT_EQ(ReadBytes(victim), "private notes");
    EXPECT_EQ(ReadBytes(dir / "out.s2").substr(0, 17), "S00600004844521B\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tempfile_name)));
    fs::remove(dir / "out.s2");
  }
}

TEST_F(OutputSafety, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  const std::string fifo = dir / "pipe.s2";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  InstallChecker(Prog("GRAMBCR.EXE"));
  WriteBytes(dir / "one.s2", kS2);
  struct Case {
    const char *name;
    std::string input;
    std::function<void(const std::string &)> keys;  // the input named in the command's dialogs
    void (*run)();
  };
  // "Cannot read <name>: not a regular file", wrapped in the box.
  const auto refused = [](const std::string &input) {
    tv::test::pushAction([input] {
      std::string shown;  // inside the centred 40 x 9 box, blanks left out
      for (int y = 9; y < 16; ++y)
        for (int x = 21; x < 59; ++x)
          if (const char ch = static_cast<char>(tv::test::charAt(x, y)); ch != ' ') shown += ch;
      std::string want = "Cannotread" + input + ":notaregularfile";
      EXPECT_NE(shown.find(want), std::string::npos) << tv::test::screenText();
    });
    tv::test::pushKey(kbEsc);
  };
  const Case cases[] = {
      {"checksum", fifo,
       [&](const std::string &in) {
         Enter(in);
         refused(in);
         tv::test::pushKey(kbEsc);  // the file dialog again
       },
       CalculateChecksum},
      {"checksum of /dev/zero", "/dev/zero",
       [&](const std::string &in) {
         Enter(in);
         refused(in);
         tv::test::pushKey(kbEsc);
       },
       CalculateChecksum},
      {"program", fifo,
       [&](const std::string &in) {
         Enter(in);
         refused(in);
       },
       convert_progfile},
      {"data file", fifo,
       [&](const std::string &in) {
         Enter(in);
         tv::test::pushCommand(cmFileClear);
         Enter(dir / "out.s2");
         refused(in);
       },
       convert_datafiles},
      {"first combine input", fifo,
       [&](const std::string &in) {
         Enter(in);
         Enter(dir / "one.s2");
         Enter(dir / "out.s2");
         refused(in);
       },
       CombineFiles},
      {"second combine input", "/dev/zero",
       [&](const std::string &in) {
         Enter(dir / "one.s2");
         Enter(in);
         Enter(dir / "out.s2");
         refused(in);
       },
       CombineFiles},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.keys(c.input);
    const auto start = std::chrono::steady_clock::now();
    c.run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(dir / "out.s2"));
    EXPECT_FALSE(fs::exists(tempfile_name));
    EXPECT_FALSE(tv::test::contains("The checksum"));
  }
  EXPECT_FALSE(fs::exists(dir / "checker_args.txt"));  // the checker never ran on the FIFO
}

TEST_F(OutputSafety, AProgramPastThe24BitAddressesIsRefused) {
  InstallChecker(Prog("GRAMBCR.EXE"));
  // "A" and CR per line: 0x814000 + size passes 0x1000000 by two bytes.
  const std::size_t lines = (0x1000000 - 0x814000) / 2 + 1;
  WriteBytes(dir / "big.tkl", Repeat("A\r\n", static_cast<int>(lines)));
  Enter(dir / "big.tkl");
  Enter(dir / "big.s2");
  ExpectBox("Program too large for the device");
  convert_progfile();
  EXPECT_FALSE(fs::exists(dir / "big.s2"));
}
