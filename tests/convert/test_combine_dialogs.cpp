// "Combine S2 files" through its dialogs.
#include "shell/operations.h"
#include "ui_fixture.h"

namespace {

using CombineUi = ConvertUi;

const std::string kHeader = "S00600004844521B\n";
const std::string kOne = "S00600004844521B\r\nS20781C00061626391\r\nS804000000FB\r\n";
const std::string kTwo = "S20500000000FA\n\x1A" "after the end\n";

// Queues a check that runs once the closing message is up, then Enter to close it. Like every
// pushed key and action, it must be queued before the operation whose dialogs consume it, and in
// the order those dialogs appear.
void ExpectReady() {
  tv::test::pushAction([] {
    EXPECT_TRUE(tv::test::contains("Ready")) << tv::test::screenText();
    // the closing dialog stands at (30, 6, 48, 16) of the desktop
    EXPECT_NE(tv::test::row(1 + 6).find("Message"), std::string::npos);
  });
  tv::test::pushKey(kbEnter);
}

}  // namespace

// The missing first name is refused and asked again. The output gets one header, then each S2 data
// record with its own line end (CR-LF from one file, LF from the other). The S0 and S8 lines are
// dropped, and nothing after the Ctrl-Z in two.s2 is copied.
TEST_F(CombineUi, RecordsOfBothFilesBehindOneHeader) {
  WriteBytes(dir / "one.s2", kOne);
  WriteBytes(dir / "two.s2", kTwo);
  Enter(dir / "missing.s2");
  ExpectBox("File not found");
  Enter(dir / "one.s2");
  Enter(dir / "two.s2");
  Enter(dir / "out.s2");
  ExpectReady();
  CombineFiles();
  EXPECT_EQ(ReadBytes(dir / "out.s2"), kHeader + "S20781C00061626391\r\nS20500000000FA\n");
}

TEST_F(CombineUi, FileWithItselfDoublesItsRecords) {
  WriteBytes(dir / "one.s2", kOne);
  Enter(dir / "one.s2");
  Enter(dir / "one.s2");
  Enter(dir / "out.s2");
  ExpectReady();
  CombineFiles();
  EXPECT_EQ(ReadBytes(dir / "out.s2"), kHeader + Repeat("S20781C00061626391\r\n", 2));
}

TEST_F(CombineUi, OverwriteQuestion) {
  WriteBytes(dir / "one.s2", kOne);
  WriteBytes(dir / "old.s2", "old");
  Enter(dir / "one.s2");
  Enter(dir / "one.s2");
  Enter(dir / "old.s2");
  tv::test::pushAction([] {
    EXPECT_TRUE(tv::test::contains("File already exists"));
    EXPECT_TRUE(tv::test::contains("Overwrite it ?"));
    EXPECT_NE(tv::test::row(1 + 6).find("Problem"), std::string::npos);
  });
  // No (Tab order Yes, Cancel, No): the output name is asked again
  tv::test::pushKey(kbTab);
  tv::test::pushKey(kbTab);
  tv::test::pushKey(kbSpace);
  Enter(dir / "old.s2");
  tv::test::pushKey(kbEsc);  // Cancel: nothing written
  CombineFiles();
  EXPECT_EQ(ReadBytes(dir / "old.s2"), "old");

  Enter(dir / "one.s2");
  Enter(dir / "one.s2");
  Enter(dir / "old.s2");
  tv::test::pushKey(kbEnter);  // Yes is the default button
  ExpectReady();
  CombineFiles();
  EXPECT_EQ(ReadBytes(dir / "old.s2"), kHeader + Repeat("S20781C00061626391\r\n", 2));
}

// Naming an input as the output brings the refusal and then the output dialog again; Esc there
// leaves two.s2 as it was.
TEST_F(CombineUi, InputRefusedAsOutput) {
  WriteBytes(dir / "one.s2", kOne);
  WriteBytes(dir / "two.s2", kTwo);
  Enter(dir / "one.s2");
  Enter(dir / "two.s2");
  Enter(dir / "two.s2");
  ExpectBox("The outputfile is already in use");
  tv::test::pushKey(kbEsc);
  CombineFiles();
  EXPECT_EQ(ReadBytes(dir / "two.s2"), kTwo);
}

// The 80-character line is too long for a record. The output keeps the header, the first record
// and the first 79 characters of the bad line with no line end, and the record after it is never
// copied.
TEST_F(CombineUi, InvalidRecordStopsAndKeepsWhatWasWritten) {
  WriteBytes(dir / "one.s2", kOne);
  WriteBytes(dir / "long.s2", "S2" + std::string(78, '0') + "\r\nS20500000000FA\n");
  Enter(dir / "one.s2");
  Enter(dir / "long.s2");
  Enter(dir / "out.s2");
  ExpectBox("Invalid S2 record");
  CombineFiles();
  EXPECT_EQ(ReadBytes(dir / "out.s2"),
            kHeader + "S20781C00061626391\r\n" + "S2" + std::string(77, '0'));
}
