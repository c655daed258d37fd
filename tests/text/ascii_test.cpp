/*
 * Checks the ASCII helpers over all 256 byte values. AsciiLower adds 32 only to A to Z (for
 * example 'A', 65, becomes 97), and exactly five blanks count as whitespace. Suffix matching
 * ignores case.
 */
#include "text/ascii.h"

#include <gtest/gtest.h>

namespace lineshift {
namespace {

TEST(AsciiCase, LowerAndEndsWithIgnoringCase) {
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const char want = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : byte;
        EXPECT_EQ(AsciiLower(byte), want) << c;
    }
    EXPECT_TRUE(EndsWithIgnoringCase("PAGE.HtMl", ".html"));
    EXPECT_TRUE(EndsWithIgnoringCase("x", ""));
    EXPECT_FALSE(EndsWithIgnoringCase("html", ".html"));
    // The trailing bytes above 0x7F mean ".html" is no longer the suffix.
    EXPECT_FALSE(EndsWithIgnoringCase("a.HTML\xC3\x89", ".html"));
}

TEST(AsciiCase, WhitespaceIsTheFiveBlanksOfHtml) {
    for (int c = 0; c < 256; ++c) {
        const bool want = c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
        EXPECT_EQ(IsAsciiWhitespace(static_cast<char>(c)), want) << c;
    }
}

}  // namespace
}  // namespace lineshift
