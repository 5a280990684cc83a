/*
 * Checks the TKL compactor: CompactTkl on strings through a case table, and CompactTklFile on real
 * files, which must follow the same rules. ProgramImageBase is checked for the image base per
 * index. The table pins what happens outside quotes, inside them and after a colon, how each kind
 * of line end becomes a single CR, and which bytes are dropped.
 */
#include <gtest/gtest.h>

#include "convert/tkl_compact.h"
#include "convert/owned_file.h"
#include "test_files.h"

TEST(TklCompact, Table) {
  struct Case {
    const char *name;
    std::string in, out;
  };
  // A string ends at its closing quote or at the line end, so a colon after it starts a remark.
  // Compacted lines end with CR whatever line end the input had.
  const Case cases[] = {
      {"blanks outside strings vanish, string kept, remark dropped",
       "A B \"x y\" :remark\r\n", "AB\"x y\"\r"},
      {"colon inside a string is kept, the next one starts a remark",
       "P \"a:b\" Q : c \"d\"\r\n", "P\"a:b\"Q\r"},
      {"tab at line start dropped, tab in string kept", "\tX \"\tY\"\n", "X\"\tY\"\r"},
      {"unclosed string ends at the line end", "S \"open  \r\nT U\r\n", "S\"open  \rTU\r"},
      {"blank and remark-only lines vanish", "  \r\n: all remark\r\n\t\r\n\r\nZ\r\n", "Z\r"},
      {"only remarks compacts to nothing", ": one\r\n:two\n", ""},
      {"last line without a line end", "A\r\nB C", "A\rBC"},
      {"LF-only and CR-only line ends", "A\nB\rC\n", "A\rB\rC\r"},
      {"ctrl-z dropped everywhere", "A\x1A" "B \"\x1A\"\r\n\x1A", "AB\"\"\r"},
      {"quote inside a remark is dropped", "X :\"not a string\r\nY\r\n", "X\rY\r"},
      {"high bytes kept in strings and code", "\"\x80\xFF\" \xE9\r\n", "\"\x80\xFF\"\xE9\r"},
      {"high bytes dropped in remarks", "A :\x80\xFF\r\n", "A\r"},
      {"empty input", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompactTkl(c.in), c.out);
  }
}

TEST(TklCompact, FileMatchesInMemory) {
  ScratchDir dir;
  const std::string program = "IF A = 1 THEN \"x : y\" : remark\r\n\tGOTO 10\r\n\"\x80\x81\xFF\"";
  WriteBytes(dir / "p.tkl", program);
  {
    OwnedFile in = OpenFile((dir / "p.tkl").c_str(), "rb");
    OwnedFile out = OpenFile((dir / "p.tmp").c_str(), "wb");
    ASSERT_TRUE(CompactTklFile(in.get(), out.get()));
  }
  EXPECT_EQ(ReadBytes(dir / "p.tmp"), "IFA=1THEN\"x : y\"\rGOTO10\r\"\x80\x81\xFF\"");
}

TEST(TklCompact, BaseAddresses) {
  EXPECT_EQ(ProgramImageBase(0), 0x814000u);
  EXPECT_EQ(ProgramImageBase(1), 0x210000u);
  // Only indexes 0 and 1 have a base; others give an empty result.
  EXPECT_FALSE(ProgramImageBase(2));
  EXPECT_FALSE(ProgramImageBase(3));
}
