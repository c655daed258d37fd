#include "batch/quote.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lineshift {
namespace {

// Names that hold control characters or bytes that are not UTF-8, quoted as
// `LC_ALL=C.UTF-8 ls --quoting-style=shell-escape` (coreutils 9.1) writes them; other names,
// spaces, quotes and UTF-8 included, as they are.
TEST(QuoteName, WritesNamesAsLsShellEscapeQuotingDoes) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain.html", "plain.html"},
        {"it's a page.html", "it's a page.html"},
        {"caf\xc3\xa9 \xe4\xb8\xad.html", "caf\xc3\xa9 \xe4\xb8\xad.html"},
        {"a\nb.html", R"('a'$'\n''b.html')"},
        {"\x1b[2Jred.html", R"(''$'\033''[2Jred.html')"},
        {"tab\there", R"('tab'$'\t''here')"},
        {"a\n\tb", R"('a'$'\n\t''b')"},
        {"\n", R"(''$'\n')"},
        {"\na", R"(''$'\n''a')"},
        {"x\x7fy", R"('x'$'\177''y')"},
        {"\xc2\x85"
         "c1",
         R"(''$'\302\205''c1')"},
        {"\xff"
         "bad",
         R"(''$'\377''bad')"},
        {"\xc3", R"(''$'\303')"},
        {"\xe2\x82", R"(''$'\342\202')"},
        {"\xc0\xaf"
         "a",
         R"(''$'\300\257''a')"},
        {"\xed\xa0\x80", R"(''$'\355\240\200')"},
        {"\xf4\x90\x80\x80", R"(''$'\364\220\200\200')"},
        {"a\\\nb", R"('a\'$'\n''b')"},
        {"\xe4\xb8\xad\n", "'\xe4\xb8\xad'$'\\n'"},
        {"'\n", R"(''\'''$'\n')"},
        {"\xff'", R"(''$'\377'\''')"},
        {"a\nb'c", R"('a'$'\n''b'\''c')"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(batch::QuoteName(c.name), c.shown) << ::testing::PrintToString(c.name);
    }
}

}  // namespace
}  // namespace lineshift
