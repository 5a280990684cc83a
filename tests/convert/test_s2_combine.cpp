/*
 * Checks how CopyS2Lines filters S-record text and how ReadCombineLine cuts lines. Each case
 * writes an input file into a scratch directory, copies it, and reads back both the result code
 * and the bytes written. The case table in CopyRules pins each rule: which lines are copied, what
 * ends the input, what is invalid and where long lines are split. LongLineReadInPieces shows the
 * 79-byte piece size directly.
 */
#include <gtest/gtest.h>

#include "convert/s2_combine.h"
#include "convert/owned_file.h"
#include "test_files.h"

namespace {

struct CopyOutcome {
  CombineResult result;
  std::string output;
};

CopyOutcome Copy(const std::string &input) {
  ScratchDir dir;
  WriteBytes(dir / "in.s2", input);
  OwnedFile in = OpenFile((dir / "in.s2").c_str(), "rb");
  OwnedFile out = OpenFile((dir / "out.s2").c_str(), "wb");
  const CombineResult r = CopyS2Lines(in.get(), out.get());
  // The output is closed before it is read back, so the read sees everything the copy wrote. The
  // result is returned even on failure because several cases also compare the partial output.
  CloseFile(out);
  return {r, ReadBytes(dir / "out.s2")};
}

// An S2 line of exactly `total` characters before its line end.
std::string RecordOfLength(std::size_t total) { return "S2" + std::string(total - 2, '0'); }

}  // namespace

TEST(S2Combine, CopyRules) {
  const std::string r1 = "S20781C00061626391\r\n", r2 = "S20500000000FA\n";
  struct Case {
    const char *name;
    std::string in;
    CombineResult result;
    std::string out;
  };
  // Pieces are 79 bytes including the line end. 77 + CR LF and 78 + LF fit. 78 + CR LF is cut
  // after the CR, which is copied, so the lone LF that follows counts as a blank line and fails.
  // 79 + LF is cut before the LF in the same way.
  const Case cases[] = {
      {"S2 lines copied with their own line ends", r1 + r2, CombineResult::Ok, r1 + r2},
      {"other record types skipped", "S00600004844521B\n" + r1 + "S1030000FC\nS804000000FB\r\n",
       CombineResult::Ok, r1},
      {"last line without line end", r1 + "S205000000FFFB", CombineResult::Ok,
       r1 + "S205000000FFFB"},
      {"ctrl-z ends the input", r1 + "\x1A" "garbage\r\n" + r2, CombineResult::Ok, r1},
      {"0xFF at a line start ends the input", r1 + "\xFF\xFF\xFF", CombineResult::Ok, r1},
      {"blank line is invalid", r1 + "\r\n" + r2, CombineResult::InvalidRecord, r1},
      {"lower-case s is invalid", "s2050000000FA\n", CombineResult::InvalidRecord, ""},
      {"a lone S is skipped", "S" , CombineResult::Ok, ""},
      {"77 characters plus CR LF pass", RecordOfLength(77) + "\r\n", CombineResult::Ok,
       RecordOfLength(77) + "\r\n"},
      {"78 characters plus LF pass", RecordOfLength(78) + "\n", CombineResult::Ok,
       RecordOfLength(78) + "\n"},
      {"78 characters plus CR LF split", r1 + RecordOfLength(78) + "\r\n",
       CombineResult::InvalidRecord, r1 + RecordOfLength(78) + "\r"},
      {"79 characters plus LF split", RecordOfLength(79) + "\n", CombineResult::InvalidRecord,
       RecordOfLength(79)},
      {"empty input", "", CombineResult::Ok, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CopyOutcome o = Copy(c.in);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.output, c.out);
  }
}

TEST(S2Combine, LongLineReadInPieces) {
  ScratchDir dir;
  WriteBytes(dir / "in", std::string(100, 'S') + "\n");
  OwnedFile in = OpenFile((dir / "in").c_str(), "rb");
  std::string line;
  // 100 S's and an LF give a 79-byte first piece, then the remaining 21 S's with the LF; a third
  // read finds end of file.
  ASSERT_TRUE(ReadCombineLine(in.get(), line));
  EXPECT_EQ(line.size(), 79u);
  ASSERT_TRUE(ReadCombineLine(in.get(), line));
  EXPECT_EQ(line, std::string(21, 'S') + "\n");
  EXPECT_FALSE(ReadCombineLine(in.get(), line));
}
