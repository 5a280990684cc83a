// How code page 437 glyphs are drawn where the locale cannot show them.
#include <gtest/gtest.h>

#include "tv/keydecode.h"

namespace {

TEST(Cp437Fallback, LinesUseTheTerminalsSetAndTheRestPlainAscii) {
  struct Case {
    unsigned char c;
    char acs, ascii;
  } cases[] = {
      {0xCD, 'q', '-'}, {0xC4, 'q', '-'}, {0xBA, 'x', '|'}, {0xB3, 'x', '|'},   // lines
      {0xC9, 'l', '+'}, {0xDA, 'l', '+'}, {0xBB, 'k', '+'}, {0xBF, 'k', '+'},   // corners
      {0xC8, 'm', '+'}, {0xC0, 'm', '+'}, {0xBC, 'j', '+'}, {0xD9, 'j', '+'},
      {0xC3, 't', '+'}, {0xB4, 'u', '+'}, {0xC2, 'w', '+'}, {0xC1, 'v', '+'}, {0xC5, 'n', '+'},
      {0xB0, 'a', '#'}, {0xB1, 'a', '#'}, {0xB2, 'a', '#'}, {0xDB, '0', '#'},   // shades, block
      {0x18, 0, '^'},   {0x1E, 0, '^'},   {0x19, 0, 'v'},   {0x1F, 0, 'v'},     // arrows
      {0x10, 0, '>'},   {0x11, 0, '<'},   {0xFE, 0, '*'},   {0x07, 0, '*'},     // markers
      {'A', 0, 'A'},    {' ', 0, ' '},    {0x82, 0, '?'},
  };
  for (const Case &c : cases) {
    const tv::Cp437Fallback f = tv::cp437Fallback(c.c);
    EXPECT_EQ(f.acs, c.acs) << std::hex << int(c.c);
    EXPECT_EQ(f.ascii, c.ascii) << std::hex << int(c.c);
  }
}

TEST(Cp437Fallback, EveryCellHasAPrintableStandIn) {
  for (int c = 0; c < 256; ++c) {
    const tv::Cp437Fallback f = tv::cp437Fallback(static_cast<unsigned char>(c));
    EXPECT_GE(f.ascii, 0x20) << c;
    EXPECT_LT(f.ascii, 0x7F) << c;
  }
}

}  // namespace
