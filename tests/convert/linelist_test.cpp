/*
 * Tests SplitLines, JoinLines and LineList edits. SplitLines treats CR, LF and CRLF each as one
 * break, LF then CR as two, makes no line for a final break and stops at the first NUL, while
 * JoinLines ends every line, the last too, with CRLF.
 */
#include "convert/linelist.h"

#include <string>

#include <gtest/gtest.h>

namespace lineshift {
namespace {

struct SplitCase {
    std::string name;
    std::string bytes;
    LineList lines;
};

class SplitLinesCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesCases, SplitsAtEveryKindOfBreak) {
    // The list starts with a line, so each case also shows that SplitLines replaces what the list
    // held rather than adding to it.
    LineList lines{"left over"};
    SplitLines(std::string(GetParam().bytes), lines);
    EXPECT_EQ(lines, GetParam().lines);
}

using namespace std::string_literals;

// The last argument names each case by its name field, e.g. Bytes/CrLf, so a failing split is easy
// to find.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SplitLinesCases,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"NoBreak", "abc", {"abc"}},
                      SplitCase{"FinalBreakMakesNoLine", "abc\r\n", {"abc"}},
                      SplitCase{"CrLf", "a\r\nb\r\nc", {"a", "b", "c"}},
                      SplitCase{"LfOnly", "a\nb\nc\n", {"a", "b", "c"}},
                      SplitCase{"CrOnly", "a\rb\rc\r", {"a", "b", "c"}},
                      SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"EmptyLinesKept", "\r\n\n\r", {"", "", ""}},
                      SplitCase{"Mixed", "a\r\r\nb\n\nc", {"a", "", "b", "", "c"}},
                      SplitCase{"NulEndsTheText", "ab\ncd\0ef\ngh"s, {"ab", "cd"}},
                      SplitCase{"NulFirst", "\0abc"s, {}},
                      SplitCase{
                          "HighBytesUntouched", "\xC3\xA9\xFF\n\x80", {"\xC3\xA9\xFF", "\x80"}}),
    [](const auto& row) { return row.param.name; });

TEST(JoinLines, EndsEveryLineWithCrLf) {
    EXPECT_EQ(JoinLines({}), "");
    EXPECT_EQ(JoinLines({""}), "\r\n");
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(LineList, EditsKeepTheOtherLines) {
    LineList lines{"alpha", "beta", "gamma"};
    lines.replace(0, "a");
    lines.replace(1, "a much longer second line");
    lines.push_back("delta");
    lines.erase(2);
    // replace reads lines[1] from the same list it writes to; the result must still hold that line
    // twice.
    lines.replace(2, lines[1]);
    EXPECT_EQ(lines, (LineList{"a", "a much longer second line", "a much longer second line"}));
    lines.clear();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(JoinLines(lines), "");
}

}  // namespace
}  // namespace lineshift
