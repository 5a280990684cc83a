// The MZN O/S marker and the APPLICATION record of JVK and MZN files.
#include <gtest/gtest.h>

#include "loader/s2_image.h"
#include "loader/s2_markers.h"
#include "s2_test_files.h"

namespace {

// The APPLICATION text spread over the line at `address` and the line after it.
std::string AppFile(const std::string &text, uint32_t address = 0x030000) {
  // The first 16 characters go in the record at address. The rest, plus a terminating NUL, go in
  // the record 16 bytes later. Records at 0x020000 and 0x040000 surround them. For
  // "APPLICATION1.23;MZNV0320" this gives "APPLICATION1.23;" and "MZNV0320\0".
  std::string first = text.substr(0, 16), rest = text.size() > 16 ? text.substr(16) : "";
  return "S00600004844521B\n" + S2(0x020000, Bytes({1, 2})) + "\n" + S2(address, Text(first)) + "\n" +
         S2(address + 16, Text(rest + std::string(1, '\0'))) + "\n" + S2(0x040000, Bytes({3})) + "\n";
}

TEST(CheckForMznOS, FindsMarkerAndRewinds) {
  // The marker is itself an S2 line holding the text at 0x300000, so the file can contain it as an
  // ordinary record.
  EXPECT_EQ(S2(0x300000, Text("MZN by QVX")), kMznOsMarker);
  ScratchFile os(S2(0x100, Bytes({1})) + "\n" + kMznOsMarker + "\r\n" + S2(0x300010, Bytes({2})) + "\n");
  UniqueFile f(os.open());
  // The marker is recognised even with a CRLF line end. The file is rewound afterwards whether the
  // marker was found or not.
  EXPECT_EQ(CheckForMznOS(f.get()), 1);
  EXPECT_EQ(std::ftell(f.get()), 0);
  ScratchFile app(AppFile("APPLICATION1.2;MZNV0320"));
  UniqueFile g(app.open());
  EXPECT_EQ(CheckForMznOS(g.get()), 0);
  EXPECT_EQ(std::ftell(g.get()), 0);
}

TEST(GetJvkMznCompat, ReadsVersionAndRequirement) {
  struct Row {
    std::string content;
    int found;
    const char *version;
    const char *requirement;
  };
  // The version is the text between the tag and ';', and the requirement is the text after ';'.
  // Without ';' or with a misspelled tag, nothing is found.
  const Row rows[] = {
      {AppFile("APPLICATION1.23;MZNV0320"), 1, "1.23", "MZNV0320"},
      {AppFile("APPLICATION2.0;JVK 0100", 0x310000), 1, "2.0", "JVK 0100"},
      {AppFile("APPLICATION1.0 MZNV0320"), 0, "", ""},       // no ";"
      {AppFile("APPLICATIOX1.0;MZNV0320"), 0, "", ""},       // wrong tag
      {S2(0x020000, Bytes({1})) + "\n", 0, "", ""},          // no record at all
  };
  for (const Row &r : rows) {
    ScratchFile file(r.content);
    UniqueFile f(file.open());
    std::string version, requirement;
    EXPECT_EQ(get_jvk_mzn_compat(f.get(), version, requirement), r.found) << r.content;
    if (r.found) {
      EXPECT_EQ(version, r.version);
      EXPECT_EQ(requirement, r.requirement);
    }
  }
}

TEST(GetJvkMznCompat, PrefersAddress030000) {
  // The record at 0x310000 comes first in the file, yet the result must come from the later one at
  // 0x030000.
  std::string content = AppFile("APPLICATION9;MZNV0900", 0x310000) + AppFile("APPLICATION1;MZNV0100");
  ScratchFile file(content);
  UniqueFile f(file.open());
  std::string version, requirement;
  ASSERT_EQ(get_jvk_mzn_compat(f.get(), version, requirement), 1);
  EXPECT_EQ(version, "1");
}

TEST(CompareOsVersion, FamilyAndVersion) {
  // 0 means the family matches and 0327 meets the requirement; 2 means 0327 is below 0330; 1 means
  // the first three characters differ or the text is too short.
  EXPECT_EQ(CompareOsVersion("MZNV0327\n", "MZNV0320"), 0);
  EXPECT_EQ(CompareOsVersion("MZNV0327\n", "MZNV0330"), 2);
  EXPECT_EQ(CompareOsVersion("MZNV0327\n", "MZNV0327"), 0);
  EXPECT_EQ(CompareOsVersion("JVKV0327\n", "MZNV0320"), 1);
  EXPECT_EQ(CompareOsVersion("MZN 0100\n", "MZNV0330"), 0);  // no "V": no version test
  EXPECT_EQ(CompareOsVersion("MZ\n", "MZNV0330"), 1);
}

}  // namespace
