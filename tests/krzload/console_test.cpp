/*
 * Checks shown_text on single strings: printable ASCII and bytes 0xA0 to 0xFF pass unchanged,
 * bytes below 0x20, 0x7F and 0x80 to 0x9F become \x with two lowercase hex digits, and the text
 * stops at the first NUL.
 */
#include <gtest/gtest.h>

#include <string>

#include "console.h"

namespace {

TEST(KrzConsole, ControlBytesAreShownAsHexText) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"CBQV0320", "CBQV0320"},
        {"\x1b[2J", "\\x1b[2J"},
        {"\x1f\x20\x7e\x7f", "\\x1f ~\\x7f"},
        {"\x80\x9f\xa0\xff", "\\x80\\x9f\xa0\xff"},
        {"\r\n\t", "\\x0d\\x0a\\x09"},
        {std::string("AB\0CD", 5), "AB"}, // a C string ends at its NUL
    };
    for (const Case& c : cases) EXPECT_EQ(shown_text(c.text), c.shown) << c.shown;
}

} // namespace
