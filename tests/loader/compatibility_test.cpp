// The compatibility check, driven through a scripted device.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>

#include "fake_boxes.h"
#include "loader/compatibility.h"
#include "shell/globals.h"

namespace {

// Answers the check's queries from a script and logs them in order.
struct ScriptedDevice : DeviceQueries {
  // One queue of replies per command, used in turn; operator[] creates an empty queue for a
  // command with no script, so that command gets no reply.
  std::map<std::string, std::deque<std::string>> long_replies;  // per command, in turn
  // When false, MenuResponse returns 1 and leaves first_line as it was, which is how a case
  // scripts an unanswered "Z1".
  bool z1_answers = true;
  std::string z1_line;
  // Every command from both query methods, in call order; the cases compare this with their
  // expected query list.
  std::vector<std::string> log;

  // Copies the next scripted reply over the prepared area without adding a terminator, so any area
  // bytes past the reply's length keep what the caller put there.
  void ReaderSettings(const char *command, char *area) override {
    log.push_back(command);
    auto &queue = long_replies[command];
    // The command is logged before this return, so silent queries still appear in the log.
    if (queue.empty()) return;  // silent: the area stays as prepared
    std::string reply = queue.front();
    queue.pop_front();
    // The copy is capped at kRomAreaSize, so a longer reply is cut rather than overrunning the
    // area.
    std::memcpy(area, reply.data(), std::min<size_t>(reply.size(), kRomAreaSize));
  }
  // Returns 0 with the scripted line, or 1 with the line untouched when z1_answers is false.
  int MenuResponse(const char *command, std::string &first_line) override {
    log.push_back(command);
    if (!z1_answers) return 1;
    first_line = z1_line;
    return 0;
  }
};

// An image with a compatibility string at index 0x10 and, at its end, the
// magic word of the type: "DnLd" (type 1) or "PiNe" "ApPl" (type 2).
MemoryImage ImageWithString(const std::string &compat, int type, uint32_t size = 0x100) {
  // For size 0x100 the terminator is at 0xE0 and the magic word at 0xDC. Type 1 puts its index at
  // 0xDA/0xDB; type 2 puts "PiNe" at 0xD8 and its index at 0xD6/0xD7.
  MemoryImage image;
  image.bytes.assign(size, 0xFF);
  // Copies the string and its NUL to 0x10, so the string must end before the index bytes.
  std::memcpy(image.bytes.data() + 0x10, compat.c_str(), compat.size() + 1);
  uint32_t end = size - 0x20;  // the terminator; 0xFF after it
  image.bytes[end] = 0x00;
  const uint32_t m = end - 4;
  if (type == 1) {
    std::memcpy(image.bytes.data() + m, "DnLd", 4);
    // The index is stored low byte first: 0x10, 0x00 reads as 0x0010, the string's offset.
    image.bytes[m - 2] = 0x10;
    image.bytes[m - 1] = 0x00;
  } else {
    std::memcpy(image.bytes.data() + m, "ApPl", 4);
    std::memcpy(image.bytes.data() + m - 4, "PiNe", 4);
    image.bytes[m - 6] = 0x10;
    image.bytes[m - 5] = 0x00;
  }
  return image;
}

// An image without a string whose checksum (sum up to the last non-0xFF byte) is sum.
MemoryImage ImageWithChecksum(uint16_t sum) {
  // For 0x1234 (4660), 18 bytes of 0xFE add up to 4572, and one byte of 0x58 (88) brings the total
  // to the sum. No counted byte is ever 0xFF: a remainder of exactly 0xFF becomes 0xFE followed by
  // 1.
  MemoryImage image;
  image.bytes.assign(0x400, 0xFF);
  uint32_t i = 0;
  int left = sum;
  while (left > 0xFE) {
    image.bytes[i++] = 0xFE;
    left -= 0xFE;
  }
  image.bytes[i++] = static_cast<uint8_t>(left);
  image.bytes[i++] = 0;  // never 0xFF at the end of the counted part
  return image;
}

// One scenario: the device mode, the image's lowest address, the image itself, and the scripted
// replies, followed by the expected result and the expected query order.
struct CompatCase {
  const char *name;
  int mode;
  uint32_t lowest;
  MemoryImage image;
  std::vector<std::string> rom_replies;  // "*0" replies in turn
  std::string z1;                        // empty: "Z1" unanswered
  std::vector<std::string> z3_replies;
  int expected;
  std::vector<std::string> queries;      // empty: not checked
};

// A 700-byte model-test reply whose only variable byte is at 621; the cases pair two of these,
// either equal or different at that byte.
std::string Z3With(char c) {
  std::string s(700, 'x');
  s[621] = c;
  return s;
}

std::vector<CompatCase> Cases() {
  const std::vector<std::string> model_test{"U2", "Z3", "TK", "Z3", "U2"};
  // In the first case, a "BAD" ROM string makes an image at 0x020000 acceptable. The query order
  // *0, *0, Z1 shows that the version line is read even though the ROM string was found.
  return {
      {"bad_rom_base_makes_low_image_type_1", BCR, 0x020000,
       ImageWithString("BBA0311 ;BAA0300", 1), {"BAD0311 ", "BAD0311 "}, "QVX 3.11 M0912\n", {}, 0,
       {"*0", "*0", "Z1"}},
      {"bad_rom_image_at_800000_not_valid", BCR, 0x800000, ImageWithString("BBA0311 ", 1),
       {"BAD0311 ", "BAD0311 "}, "QVX 3.11 M0912\n", {}, COMPAT_NOT_VALID, {}},
      {"bcr_sixth_16k_type_3_accepted", BCR, 0x814000, ImageWithChecksum(0x1234),
       {"BAA0311 ", "BAA0311 "}, "", {}, 0, {"*0", "*0"}},
      {"bcr_below_base_not_valid", BCR, 0x7FC000, ImageWithChecksum(0x1234), {"BAA0311 ", "BAA0311 "},
       "", {}, COMPAT_NOT_VALID, {}},
      {"hht_32k_above_base_accepted_at_once", HHT, 0x208000, ImageWithChecksum(1), {"HAA0100 "}, "", {},
       0, {"*0"}},
      {"hht_below_140000_not_valid_at_once", HHT, 0x100000, ImageWithChecksum(1), {"HAA0100 "}, "", {},
       COMPAT_NOT_VALID, {"*0"}},
      {"rom_list_accepts_image_not_naming_rom", BCR, 0x800000, ImageWithString("BBA0330 ;BAB0300", 1),
       {"BAA0327 ;BBA0320", "BAA0327 ;BBA0320"}, "", {}, 0, {"*0", "*0"}},
      {"rom_list_refuses_lower_image", BCR, 0x800000, ImageWithString("BBA0310 ;BAA0300", 1),
       {"BAA0327 ;BBA0320", "BAA0327 ;BBA0320"}, "", {}, COMPAT_REFUSED, {}},
      {"b_variant_refused", BCR, 0x800000, ImageWithString("BBA0311 ;BAA0300", 1),
       {"BAA0300B", "BAA0300B"}, "", {}, COMPAT_REFUSED, {}},
      {"qvx1_with_string", BCR, 0x800000, ImageWithString("BBA0311 ", 1), {"", ""}, "QVX 1.00\n", {},
       COMPAT_QVX1_WITH_STRING, {"*0", "*0", "Z1"}},
      {"qvx1_old_checksum_known", BCR, 0x800000, ImageWithChecksum(0xb1d6), {"", ""}, "QVX 1.00\n", {}, 0,
       {}},
      {"qvx1_old_checksum_unknown", BCR, 0x800000, ImageWithChecksum(0xb1d7), {"", ""}, "QVX 1.00\n",
       {}, COMPAT_VERSION_UNKNOWN, {}},
      {"qvx3_unknown_line", BCR, 0x800000, ImageWithString("BBA0311 ", 1), {"", ""}, "QVX 3.99\n",
       {Z3With('a'), Z3With('b')}, COMPAT_ROM_UNKNOWN, {"*0", "*0", "Z1", "U2", "Z3", "TK", "Z3", "U2"}},
      {"z1_unanswered", BCR, 0x800000, ImageWithString("BBA0311 ", 1), {"", ""}, "", {},
       COMPAT_NO_ANSWER, {"*0", "*0", "Z1"}},
      {"family_table_bab_lists_nothing", BCR, 0x800000, ImageWithChecksum(0x9ed1),
       {"", ""}, "QVX 3.02 M0824\n", {}, COMPAT_REFUSED, {}},
      {"family_table_new_checksum_accepted", BCR, 0x800000, ImageWithChecksum(0x9ed1),
       {"BAA0311 ", "BAA0311 "}, "", {}, 0, {}},
      {"family_table_caa_accepts_cca", BCR, 0x810000, ImageWithChecksum(0x8917), {"CAA0200 ", "CAA0200 "},
       "", {}, 0, {"*0", "*0"}},
      {"caa_rom_from_version_line", BCR, 0x810000, ImageWithChecksum(0x8917), {"", ""},
       "CAA  0200 1996\n", {}, 0, {"*0", "*0", "Z1"}},
      {"image_version_unknown", BCR, 0x800000, ImageWithChecksum(0x0001), {"BAA0311 ", "BAA0311 "}, "",
       {}, COMPAT_VERSION_UNKNOWN, {}},
      {"model_test_version_then_image_list", BCR, 0x800000, ImageWithString("BBA0311 ;BAA0900", 1),
       {"", ""}, "QVX 3.11M0907\n", {Z3With('a'), Z3With('b')}, 0,
       {"*0", "*0", "Z1", "U2", "Z3", "TK", "Z3", "U2"}},
  };
}

class CheckCompatibilityCases : public ::testing::TestWithParam<CompatCase> {};

// Loads the case's script into a fresh device, clears the recorded boxes, runs the check, and then
// checks the result, the query order and what was shown.
TEST_P(CheckCompatibilityCases, Decides) {
  const CompatCase &c = GetParam();
  ScriptedDevice device;
  // The "*0" replies are consumed in order, one per "*0" query; any further "*0" query gets no
  // reply.
  for (const auto &r : c.rom_replies) device.long_replies["*0"].push_back(r);
  for (const auto &r : c.z3_replies) device.long_replies["Z3"].push_back(r);
  // An empty z1 makes MenuResponse fail, which is the scripted form of a device that does not
  // answer "Z1".
  device.z1_answers = !c.z1.empty();
  device.z1_line = c.z1;
  // shown_boxes and beeps are globals, so they must be cleared before each case or an earlier
  // case's boxes would be counted again.
  ResetShown();
  int result = CheckCompatibility(c.image, c.image.size(), c.lowest, c.mode, device);
  EXPECT_EQ(result, c.expected);
  // Cases that leave queries empty check only the result and the boxes, not the order of queries.
  if (!c.queries.empty()) {
    EXPECT_EQ(device.log, c.queries);
  }
  // Acceptance and a silent device show nothing. Every other result shows exactly one warning box
  // and one beep, and only COMPAT_NOT_VALID has its own text.
  if (result == 0 || result == COMPAT_NO_ANSWER) {
    EXPECT_TRUE(shown_boxes.empty());
    EXPECT_EQ(beeps, 0);
  } else {
    ASSERT_EQ(shown_boxes.size(), 1u);
    EXPECT_EQ(shown_boxes[0].options, 0);  // warning
    EXPECT_EQ(shown_boxes[0].text, result == COMPAT_NOT_VALID ? "S2 file not valid for this device!"
                                                              : "S2 file not compatible with ROM version!");
    EXPECT_EQ(beeps, 1);
  }
}

// Each instance is named after the case's name field, so names must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Devices, CheckCompatibilityCases, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The check stores the base in the global BCRBase. A "BAD" ROM string leaves it at 0x020000 and a
// "BAA" one at 0x800000, so the second call also restores the default for later tests.
TEST(CheckCompatibility, SetsBcrBaseFromRomString) {
  ScriptedDevice device;
  device.long_replies["*0"] = {"BAD0311 ", "BAD0311 "};
  device.z1_line = "QVX 3.11 M0912\n";
  MemoryImage image = ImageWithChecksum(1);
  ResetShown();
  CheckCompatibility(image, image.size(), 0x020000, BCR, device);
  EXPECT_EQ(BCRBase, 0x020000u);
  device.long_replies["*0"] = {"BAA0311 ", "BAA0311 "};
  CheckCompatibility(image, image.size(), 0x020000, BCR, device);
  EXPECT_EQ(BCRBase, 0x800000u);
}

// With base 0x800000 the rows mark these ranges: 0x800000–0x80FFFF is type 1, 0x810000 is type 2,
// 0x814000–0x81BFFF is type 3, 0x81C000 is type 4, and 0x820000 is type 0. With base 0x020000,
// only 0x020000–0x02FFFF is type 1. For HHT, 0x140000/0x200000 start type 2 and 0x148000/0x208000
// start type 3. A "CAA", "HBA0100" or "V1.0" ROM gives 0 at an otherwise valid address.
TEST(GetS2Type, ByAddressFamilyAndRom) {
  struct Row {
    uint32_t base;
    int hht;
    uint32_t address;
    const char *rom;
    int type;
  };
  const Row rows[] = {
      {0x800000, 0, 0x7FFFFF, "", 0}, {0x800000, 0, 0x800000, "", 1}, {0x800000, 0, 0x80FFFF, "", 1},
      {0x800000, 0, 0x810000, "", 2}, {0x800000, 0, 0x814000, "", 3}, {0x800000, 0, 0x81BFFF, "", 3},
      {0x800000, 0, 0x81C000, "", 4}, {0x800000, 0, 0x820000, "", 0}, {0x800000, 0, 0x800000, "CAA", 0},
      {0x800000, 0, 0x800000, "BAA", 1}, {0x020000, 0, 0x020000, "", 1}, {0x020000, 0, 0x02FFFF, "", 1},
      {0x020000, 0, 0x030000, "", 0}, {0x020000, 0, 0x01FFFF, "", 0}, {0x020000, 0, 0x800000, "", 0},
      {0, 1, 0x140000, "", 2},        {0, 1, 0x147FFF, "", 2},        {0, 1, 0x148000, "", 3},
      {0, 1, 0x15FFFF, "", 3},        {0, 1, 0x160000, "", 0},        {0, 1, 0x13FFFF, "", 0},
      {0, 1, 0x200000, "", 2},        {0, 1, 0x208000, "", 3},        {0, 1, 0x21FFFF, "", 3},
      {0, 1, 0x220000, "", 0},        {0, 1, 0x800000, "", 0},        {0, 1, 0x200000, "HBA0100", 0},
      {0, 1, 0x200000, "V1.0", 0},
  };
  for (const Row &r : rows) {
    // A base of 0 keeps the previous BCRBase, so the HHT rows run with the 0x020000 left by the
    // last BCR row.
    BCRBase = r.base ? r.base : BCRBase;
    EXPECT_EQ(GetS2Type(r.address, r.hht, r.rom), r.type) << std::hex << r.address << " " << r.rom;
  }
  // Restores the global base, because the loop leaves it at 0x020000.
  BCRBase = 0x800000;
}

TEST(GetCompatibilityAddr, MagicWords) {
  MemoryImage t1 = ImageWithString("BBA0311 ", 1);
  // Returns the string's offset, 0x10, or 0 when the image has no usable string for that type and
  // device.
  EXPECT_EQ(GetCompatibilityAddr(t1, 1, 0), 0x10u);
  EXPECT_EQ(GetCompatibilityAddr(t1, 1, 1), 0u);  // type 1 has no string on an HHT
  EXPECT_EQ(GetCompatibilityAddr(t1, 2, 0), 0u);  // "DnLd" is not "ApPl"
  MemoryImage t2 = ImageWithString("BBA0311 ", 2);
  EXPECT_EQ(GetCompatibilityAddr(t2, 2, 1), 0x10u);
  EXPECT_EQ(GetCompatibilityAddr(t2, 3, 0), 0u);
  // GetMagicWordAddr points at "ApPl", so the byte before it is the last letter of "PiNe".
  t2.bytes[GetMagicWordAddr(t2) - 1] = 'x';  // "PiNe" damaged
  EXPECT_EQ(GetCompatibilityAddr(t2, 2, 1), 0u);
  MemoryImage no_index = ImageWithString("BBA0311 ", 1);
  uint32_t m = GetMagicWordAddr(no_index);
  // Both index bytes set to 0xFF read as 0xFFFF, which the code treats as no string.
  no_index.bytes[m - 2] = no_index.bytes[m - 1] = 0xFF;
  EXPECT_EQ(GetCompatibilityAddr(no_index, 1, 0), 0u);
  MemoryImage all_ff;
  all_ff.bytes.assign(64, 0xFF);
  // An image that is all 0xFF has no magic word, and then no string either.
  EXPECT_EQ(GetMagicWordAddr(all_ff), 0u);
  EXPECT_EQ(GetCompatibilityAddr(all_ff, 1, 0), 0u);
}

TEST(GetS2Version, IndexOutsideImageIsNoString) {
  MemoryImage image = ImageWithString("BBA0311 ", 1);
  uint32_t m = GetMagicWordAddr(image);
  // GetS2Version returns 0 here because the index points outside the 0x100-byte image.
  image.bytes[m - 2] = 0xFC;  // index 0xFFFC: far past the end
  image.bytes[m - 1] = 0xFF;
  std::string version;
  BCRBase = 0x800000;
  EXPECT_EQ(GetS2Version(image, version, 0x800000, 0), 0);
  image.bytes[m - 2] = 0x10;
  image.bytes[m - 1] = 0x00;
  // With the index back at 0x0010, it returns 1 and copies the eight characters up to the string's
  // NUL.
  EXPECT_EQ(GetS2Version(image, version, 0x800000, 0), 1);
  EXPECT_EQ(version, "BBA0311 ");
}

struct ListCase {
  const char *rom;
  const char *image_string;  // nullptr: no string in the image (flag 0)
  const char *version;
  int expected;
};

TEST(CheckIfS2CompatibleWithROM, RomAndImageLists) {
  // A ROM list such as "BBA0300<0310,0305,0307" names a family, a minimum, an inclusive maximum
  // and excluded numbers: 0299 and 0311 fail, 0305 and 0307 fail, and 0300, 0306 and 0310 pass. An
  // image list applies the same rule to the ROM's four digits: with "BAA0300<0311,0305", ROM 0305
  // and 0312 fail and 0306M passes.
  const ListCase cases[] = {
      // ROM list: minimum, maximum, exclusions.
      {"BAA0311 ;BBA0300<0310,0305,0307", nullptr, "BBA0300 ", 1},
      {"BAA0311 ;BBA0300<0310,0305,0307", nullptr, "BBA0299 ", 0},
      {"BAA0311 ;BBA0300<0310,0305,0307", nullptr, "BBA0305 ", 0},
      {"BAA0311 ;BBA0300<0310,0305,0307", nullptr, "BBA0306 ", 1},
      {"BAA0311 ;BBA0300<0310,0305,0307", nullptr, "BBA0307 ", 0},
      {"BAA0311 ;BBA0300<0310,0305,0307", nullptr, "BBA0310 ", 1},
      {"BAA0311 ;BBA0300<0310,0305,0307", nullptr, "BBA0311 ", 0},
      {"BAA0311 ;BBA0300,0302", nullptr, "BBA0302 ", 0},
      {"BAA0311 ;BBA0300", nullptr, "BCA0300 ", 0},  // family not in the ROM list
      // An image of the ROM's own family meets the ROM's own number.
      {"BBA0311 ;BAA0300", nullptr, "BBA0312 ", 1},
      {"BBA0311 ;BAA0300", nullptr, "BBA0310 ", 0},
      // Image list: the ROM's 4 digits against minimum, maximum, exclusions.
      {"BAA0305 ", "BBA0311 ;BAA0300<0311,0305", "BBA0311 ", 0},
      {"BAA0306M", "BBA0311 ;BAA0300<0311,0305", "BBA0311 ", 1},
      {"BAA0300 ", "BBA0311 ;BAA0300<0311,0305", "BBA0311 ", 1},
      {"BAA0311 ", "BBA0311 ;BAA0300<0311,0305", "BBA0311 ", 1},
      {"BAA0312 ", "BBA0311 ;BAA0300<0311,0305", "BBA0311 ", 0},
      {"BAA0299 ", "BBA0311 ;BAA0300<0311,0305", "BBA0311 ", 0},
      // ROM family not in the image's list: refused without a ROM list,
      // accepted when the ROM's list took the image.
      {"BAB0311 ", "BBA0311 ;BAA0300", "BBA0311 ", 0},
      {"BAB0311 ;BBA0300", "BBA0311 ;BAA0300", "BBA0311 ", 1},
      {"BAB0211 ", "BBA0311 ;BAA0300", "BBA0311 ", 0},
      // B variants never pass.
      {"BAA0311B", "BBA0311 ;BAA0300", "BBA0311 ", 0},
      {"BAA0311 ", "BBA0311B;BAA0300", "BBA0311B", 0},
      // Family table path.
      {"BAA0311 ", nullptr, "BCA0100 ", 1},
      {"BAA0311 ", nullptr, "BBA0299 ", 0},
      {"BAA0211 ", nullptr, "BBA0200 ", 1},
      {"BAA0199 ", nullptr, "BBA0300 ", 0},
      {"BAC0311 ", nullptr, "BBA0311 ", 0},
  };
  // The check reads the global base, so it is fixed here for every row.
  BCRBase = 0x800000;
  for (const ListCase &c : cases) {
    // Rows without a string use a string-less checksum image and pass 0 as the last argument.
    MemoryImage image = c.image_string ? ImageWithString(c.image_string, 1) : ImageWithChecksum(5);
    EXPECT_EQ(CheckIfS2CompatibleWithROM(image, c.rom, c.version, 0, 0x800000, c.image_string ? 1 : 0),
              c.expected)
        << c.rom << " / " << (c.image_string ? c.image_string : "-") << " / " << c.version;
  }
}

TEST(CheckIfS2CompatibleWithROM, StringEndMarkRefuses) {
  MemoryImage image = ImageWithString("BBA0311 ;BAA0300", 1);
  // Bytes 9 and 10 of the string, where its "BAA0300" entry begins, become 0x0D and 0xFD; with
  // that mark in place, ROM BAA0311 is refused.
  image.bytes[0x10 + 9] = 0x0D;
  image.bytes[0x10 + 10] = 0xFD;
  BCRBase = 0x800000;
  EXPECT_EQ(CheckIfS2CompatibleWithROM(image, "BAA0311 ", "BBA0311 ", 0, 0x800000, 1), 0);
}

// A ROM family accepts only certain image families. In these rows BAA takes BBA and BCA but not
// CCA, CAA takes CDA, BAB, BAC and unknown families take none, and an empty version is refused.
TEST(IsVersionCompatible, FamilyTable) {
  EXPECT_EQ(IsVersionCompatible("BAA0311 ", "BBA0300 "), 1);
  EXPECT_EQ(IsVersionCompatible("BAA0311 ", "BCA0100 "), 1);
  EXPECT_EQ(IsVersionCompatible("BAA0311 ", "CCA0200 "), 0);
  EXPECT_EQ(IsVersionCompatible("BAB0302M", "BBA0311 "), 0);
  EXPECT_EQ(IsVersionCompatible("BAC0100 ", "BBA0300 "), 0);
  EXPECT_EQ(IsVersionCompatible("CAA0200 ", "CDA0100 "), 1);
  EXPECT_EQ(IsVersionCompatible("XYZ0100 ", "BBA0300 "), 0);
  EXPECT_EQ(IsVersionCompatible("BAA0311 ", ""), 0);
}

// Version lines found in a table give the model and the ROM string directly. A "QVX 3.11M0907"
// line needs the model test, whose two Z3 replies give model 1 when byte 621 differs and model 2
// when it matches.
TEST(GetReaderModel, TablesAndModelTest) {
  ScriptedDevice device;
  std::string rom;
  EXPECT_EQ(GetReaderModel("QVX 3.11 M0912\n", rom, device), 1);
  EXPECT_EQ(rom, "BAA0311M");
  EXPECT_EQ(GetReaderModel("QVX 3.04\n", rom, device), 2);
  EXPECT_EQ(rom, "BAB0304 ");
  EXPECT_TRUE(device.log.empty());  // known versions need no model test

  device.long_replies["Z3"] = {Z3With('1'), Z3With('2')};
  EXPECT_EQ(GetReaderModel("QVX 3.11M0907\n", rom, device), 1);
  EXPECT_EQ(rom, "BAA0911M");
  EXPECT_EQ(device.log, (std::vector<std::string>{"U2", "Z3", "TK", "Z3", "U2"}));

  device.long_replies["Z3"] = {Z3With('1'), Z3With('1')};
  EXPECT_EQ(GetReaderModel("QVX 3.05\n", rom, device), 2);
  EXPECT_EQ(rom, "BAB0305 ");

  // A short first reply must not leave stale bytes of an earlier one.
  device.long_replies["Z3"] = {"short", Z3With('\0')};
  // Model 2 here means byte 621 of the first area compared equal to the second reply's zero, so
  // the area was cleared rather than left holding the earlier '2' reply.
  EXPECT_EQ(GetReaderModel("QVX 3.11 M0910\n", rom, device), 2);

  device.long_replies["Z3"] = {Z3With('1'), Z3With('2')};
  rom = "unchanged";
  // The table match needs the trailing line feed; with no match the result is 0 and rom keeps its
  // earlier value.
  EXPECT_EQ(GetReaderModel("QVX 3.11 M0911", rom, device), 0);  // no line feed: not in a table
  EXPECT_EQ(rom, "unchanged");
}

}  // namespace

namespace {

// The demo file must pass the check of a reader with the simulator's defaults.
TEST(DemoSample, AcceptedByDefaultReader) {
  UniqueFile file{std::fopen(SAMPLES_DIR "/demo.s2", "rb")};
  ASSERT_TRUE(file);
  MemoryImage image;
  uint32_t size = 0, lowest = 0, end = 0;
  // ConvS2_ToBin reads the global download_mode, so it is set before the conversion.
  download_mode = BCR;
  ResetShown();
  ASSERT_EQ(ConvS2_ToBin(file.get(), image, size, lowest, end), 0);
  EXPECT_EQ(lowest, 0x800000u);
  ScriptedDevice device;
  // This ROM reply ends with a line feed and lists BBA0300, the way the simulator's default reader
  // answers.
  device.long_replies["*0"] = {"BAA0311M;BBA0300\n", "BAA0311M;BBA0300\n"};
  EXPECT_EQ(CheckCompatibility(image, size, lowest, BCR, device), 0);
  EXPECT_TRUE(shown_boxes.empty());
}

}  // namespace
