// Frame layouts byte for byte; expected bytes written out by hand.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "link/frames.h"

namespace {

// Takes ints so that characters and hex values can be mixed in one list; each is cut to 8 bits.
Frame Bytes(std::initializer_list<int> v) {
  Frame f;
  for (int b : v) f.push_back(static_cast<uint8_t>(b));
  return f;
}

// Builds a frame from a string's bytes, for the text form of XLT data blocks.
Frame Text(const std::string &s) { return Frame(s.begin(), s.end()); }

struct FrameCase {
  const char *name;
  Frame built;
  Frame expected;
};

// Menu frames are ESC, the first two characters and CR. XLT frames are ESC "XLT", one code byte
// and CR, and erase codes keep only their low 8 bits. MZN frames are DLE STX "MZN", a command
// byte, the payload, DLE ETX and an XOR check of all bytes before it.
TEST(Frames, Catalogue) {
  // The XLT date is two-digit year, month, day, hour, minute and second as ASCII digits. The MZN
  // date is the same six values as binary bytes, with 0x10 doubled.
  const FrameDateTime sixteenth{2016, 3, 16, 16, 5, 9};
  const FrameDateTime plain{1999, 12, 31, 23, 59, 58};
  // The 0x10 in the record data shows the doubling in record frames, which carry no "MZN" prefix
  // and no command byte.
  const uint8_t rec[] = {0x10, 0x41, 0x00};
  const FrameCase cases[] = {
      {"menu Z1", MenuCommandFrame("Z1"), Bytes({0x1B, 'Z', '1', 0x0D})},
      {"menu //", MenuCommandFrame("//"), Bytes({0x1B, '/', '/', 0x0D})},
      {"menu takes two letters", MenuCommandFrame("*0x"), Bytes({0x1B, '*', '0', 0x0D})},
      {"erase sector 0", XltEraseSectorFrame(0), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x00, 0x0D})},
      {"erase sector 7", XltEraseSectorFrame(7), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x07, 0x0D})},
      {"erase 8 = start", XltEraseSectorFrame(8), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x08, 0x0D})},
      {"erase 9 = end", XltEraseSectorFrame(9), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x09, 0x0D})},
      {"erase 10 = reset", XltEraseSectorFrame(10), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x0A, 0x0D})},
      {"erase 11 = prepare", XltEraseSectorFrame(11), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x0B, 0x0D})},
      {"erase 12", XltEraseSectorFrame(12), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x0C, 0x0D})},
      {"erase low 8 bits", XltEraseSectorFrame(0x103), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x03, 0x0D})},
      {"start", XltStartFrame(), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x08, 0x0D})},
      {"end", XltEndFrame(), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x09, 0x0D})},
      {"reset", XltResetFrame(), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x0A, 0x0D})},
      {"prepare", XltHhtPrepareFrame(), Bytes({0x1B, 0x58, 0x4C, 0x54, 0x0B, 0x0D})},
      {"xlt date 16th", XltDateTimeFrame(sixteenth),
       Bytes({0x1B, 'X', 'L', 'T', 0x0C, '1', '6', '0', '3', '1', '6', '1', '6', '0', '5', '0', '9', 0x0D})},
      {"xlt date 1999", XltDateTimeFrame(plain),
       Bytes({0x1B, 'X', 'L', 'T', 0x0C, '9', '9', '1', '2', '3', '1', '2', '3', '5', '9', '5', '8', 0x0D})},
      {"xlt date 2000 zeros", XltDateTimeFrame({2000, 1, 2, 0, 0, 0}),
       Bytes({0x1B, 'X', 'L', 'T', 0x0C, '0', '0', '0', '1', '0', '2', '0', '0', '0', '0', '0', '0', 0x0D})},
      // prefix 10^02^4D^5A^4E = 0x4B; erase 0: 0x4B^01^00^10^03 = 0x59
      {"mzn erase 0", MznEraseBlockFrame(0), Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x01, 0x00, 0x10, 0x03, 0x59})},
      // block 0x10 sent once: check = 0x59 ^ 0x10 = 0x49
      {"mzn erase 0x10", MznEraseBlockFrame(0x10), Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x01, 0x10, 0x10, 0x03, 0x49})},
      {"mzn erase 7", MznEraseBlockFrame(7), Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x01, 0x07, 0x10, 0x03, 0x5E})},
      // 0x4B^03^10^03 = 0x5B
      {"mzn reset", MznResetFrame(), Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x03, 0x10, 0x03, 0x5B})},
      {"mzn flash type", MznFlashTypeQueryFrame(), Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x05, 0x10, 0x03, 0x5D})},
      // payload 10 10 | 03 | 10 10 | 10 10 | 05 | 09; check: 0x4B^04^03^05^09^10^03 = 0x53
      {"mzn date 16th", MznDateTimeFrame(sixteenth),
       Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x04, 0x10, 0x10, 0x03, 0x10, 0x10, 0x10, 0x10, 0x05, 0x09, 0x10, 0x03, 0x53})},
      // 1999: year byte 99 = 0x63; 0x4B^04^63^0C^1F^17^3B^3A^10^03 = 0x3A
      {"mzn date 1999", MznDateTimeFrame(plain),
       Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x04, 0x63, 0x0C, 0x1F, 0x17, 0x3B, 0x3A, 0x10, 0x03, 0x3A})},
      // "AB": 0x4B^02^41^42^00^10^03 = 0x59
      {"mzn text", MznTextFrame("AB"), Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x02, 'A', 'B', 0x00, 0x10, 0x03, 0x59})},
      // text DLE not doubled: 0x4B^02^10^00^10^03 = 0x4A
      {"mzn text dle", MznTextFrame(std::string(1, '\x10')),
       Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x02, 0x10, 0x00, 0x10, 0x03, 0x4A})},
      {"mzn text empty", MznTextFrame(""), Bytes({0x10, 0x02, 'M', 'Z', 'N', 0x02, 0x00, 0x10, 0x03, 0x5A})},
      // address 10 20 30, data 10 41 00: 10^02^10^10^20^30^10^10^41^00^10^03 = 0x50
      {"record", RecordFrame(0x102030, rec, 3),
       Bytes({0x10, 0x02, 0x10, 0x10, 0x20, 0x30, 0x10, 0x10, 0x41, 0x00, 0x10, 0x03, 0x50})},
      // address 30 00 00, no data: 10^02^30^10^03 = 0x31
      {"record empty", RecordFrame(0x300000, nullptr, 0), Bytes({0x10, 0x02, 0x30, 0x00, 0x00, 0x10, 0x03, 0x31})},
  };
  // Each case is compared whole, and its name is printed on a mismatch.
  for (const auto &c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(Frames, XltDataBlock) {
  std::array<uint8_t, 128> data{};
  for (int i = 0; i < 128; ++i) data[i] = static_cast<uint8_t>(i * 3);
  Frame f = XltDataBlock(0x04A0F0, data.data());
  // The 266 bytes are ESC, six hex digits of address, 256 hex digits for the 128 data bytes, two
  // for the check, and CR. The check is the XOR of the data bytes alone, without the address.
  ASSERT_EQ(f.size(), 266u);
  std::string expect = "\x1B" "04A0F0";
  const char *hex = "0123456789ABCDEF";
  uint8_t x = 0;
  for (int i = 0; i < 128; ++i) {
    uint8_t b = static_cast<uint8_t>(i * 3);
    expect += hex[b >> 4];
    expect += hex[b & 15];
    x ^= b;
  }
  expect += hex[x >> 4];
  expect += hex[x & 15];
  expect += '\r';
  EXPECT_EQ(f, Text(expect));

  // Small bytes and a small check byte keep their leading zero.
  std::array<uint8_t, 128> low{};
  low[0] = 0x0A;
  low[127] = 0x01;
  Frame g = XltDataBlock(0x000080, low.data());
  // The first 11 characters are ESC, address 000080, the first data byte 0A and then the second
  // byte 00.
  std::string head(g.begin(), g.begin() + 11);
  EXPECT_EQ(head, "\x1B" "0000800A00");
  std::string tail(g.end() - 5, g.end());
  // Here the check is 0x0A ^ 0x01 = 0x0B, written "0B".
  EXPECT_EQ(tail, "010B\r");
}

TEST(Frames, TextCutTo246) {
  Frame f = MznTextFrame(std::string(300, 'x'));
  // The 300 characters are cut to 246 and followed by a NUL. Six header bytes, 246, the NUL, DLE
  // ETX and the check make 256.
  EXPECT_EQ(f.size(), 256u);
  EXPECT_EQ(f[6 + 245], 'x');
  EXPECT_EQ(f[6 + 246], 0x00);
}

// GetBcc XORs the first n bytes. AddByte writes a byte and moves the pointer on, writing 0x10
// twice, so 0x10 then 0x11 take three bytes.
TEST(Frames, BccAndAddByte) {
  const uint8_t b[] = {0x12, 0x34, 0x56};
  EXPECT_EQ(GetBcc(b, 1), 0x12);
  EXPECT_EQ(GetBcc(b, 3), 0x12 ^ 0x34 ^ 0x56);
  uint8_t buf[4] = {};
  uint8_t *p = buf;
  AddByte(p, 0x10);
  AddByte(p, 0x11);
  EXPECT_EQ(p - buf, 3);
  EXPECT_EQ(buf[0], 0x10);
  EXPECT_EQ(buf[1], 0x10);
  EXPECT_EQ(buf[2], 0x11);
}

}  // namespace
