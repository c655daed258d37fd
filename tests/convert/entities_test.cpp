#include "convert/entities.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/entity_table.h"
#include "convert/escape.h"
#include "convert/strip.h"
#include "tests/reference/reference_strip.h"
#include "tests/support/random_text.h"

namespace lineshift {
namespace {

struct BytesCase {
    std::string in;
    std::string out;
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.in);
}

class DecodeEntitiesCases : public ::testing::TestWithParam<BytesCase> {};

TEST_P(DecodeEntitiesCases, ReadsReferencesAsHtml5DoesInText) {
    EXPECT_EQ(DecodeEntities(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DecodeEntitiesCases,
    ::testing::Values(
        // The five of XML, and one pass only.
        BytesCase{"&amp; &lt; &gt; &quot; &apos;", "& < > \" '"}, BytesCase{"&amp;amp;", "&amp;"},
        BytesCase{"&lt;script&gt;", "<script>"},
        // Numbers: decimal, hexadecimal in either case, the ";" optional.
        BytesCase{"&#8212;&#x2014;&#X2014&#65x",
                  "\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94"
                  "Ax"},
        BytesCase{"&#0;", "\xEF\xBF\xBD"}, BytesCase{"&#x110000;", "\xEF\xBF\xBD"},
        BytesCase{"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        BytesCase{"&#99999999999999999999999;", "\xEF\xBF\xBD"},
        BytesCase{"&#xD800;&#57343;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        BytesCase{"&#128;&#x9f;", "\xE2\x82\xAC\xC5\xB8"},
        BytesCase{"&#x81;&#x9D;", "\xC2\x81\xC2\x9D"},
        BytesCase{"&#1;&#9;&#127;&#xFFFE;", "\x01\t\x7F\xEF\xBF\xBE"},
        BytesCase{"&#160;", "\xC2\xA0"},
        // Not numbers: left as they stand.
        BytesCase{"&#;&#x;&#xg;&# 1", "&#;&#x;&#xg;&# 1"},
        // Names: the longest that matches, legacy ones also without ";".
        BytesCase{"&notit;",
                  "\xC2\xAC"
                  "it;"},
        BytesCase{"&notin;", "\xE2\x88\x89"},
        BytesCase{"&notin",
                  "\xC2\xAC"
                  "in"},
        BytesCase{"&ampx &amp", "&x &"},
        BytesCase{"&copy2024",
                  "\xC2\xA9"
                  "2024"},
        BytesCase{"&eacute&Eacute;", "\xC3\xA9\xC3\x89"},
        BytesCase{"&nGt;", "\xE2\x89\xAB\xE2\x83\x92"},
        BytesCase{"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
        // A name that HTML5 only knows with its ";" is not read without it.
        BytesCase{"&hellip &hellip;", "&hellip \xE2\x80\xA6"},
        // Unknown names, letter case that no name has, and lone ampersands stay.
        BytesCase{"&foo; &Amp; &NBSP; & x &&amp; &", "&foo; &Amp; &NBSP; & x && &"},
        BytesCase{"&ThisNameIsLongerThanAnyNameInTheTable;",
                  "&ThisNameIsLongerThanAnyNameInTheTable;"},
        // A no-break space becomes a plain space, so the words stay apart.
        BytesCase{"a&nbsp;b&nbsp c", "a b  c"}, BytesCase{"", ""},
        BytesCase{"no references \xD0\x9F", "no references \xD0\x9F"}));

// A line decoded in parts of any size, one after another, gives the bytes of the whole line
// decoded at once: no part ends inside a reference, and one cut by a part's end is read whole.
TEST(DecodeEntities, APartAtATimeGivesTheWholeLine) {
    const std::vector<std::string> lines = {"&amp; &lt;&gt;x",
                                            "&notit; &notin &ampx &amp",
                                            "&#8212;&#x2014;&#X2014&#65x",
                                            "&nGt;&nLt;&acE;",
                                            "&#0000000000000000000065;b",
                                            "&#;&#x;&#xg;&# 1&",
                                            "a&nbsp;b&nbsp c",
                                            "&CounterClockwiseContourIntegral;&hellip &hellip;",
                                            "&&&amp;&&#38;&",
                                            "plain"};
    for (const std::string& line : lines) {
        const std::string whole = DecodeEntities(line);
        for (size_t count = 1; count <= line.size(); ++count) {
            std::string parts;
            size_t calls = 0;
            for (size_t pos = 0; pos < line.size(); ++calls) {
                const size_t next = AppendDecodedEntitiesPart(line, pos, count, parts);
                ASSERT_GE(next, pos + std::min(count, line.size() - pos)) << line;
                pos = next;
            }
            EXPECT_EQ(parts, whole) << line << " in parts of " << count;
            EXPECT_LE(calls, (line.size() + count - 1) / count) << line;
        }
    }
}

TEST(DecodeEntities, FindsEveryNameOfTheTable) {
    // Catches a table that is not in the order the lookup searches.
    for (size_t i = 0; i < kNamedReferenceCount; ++i) {
        const NamedReference& r = kNamedReferences[i];
        if (r.name.starts_with("nbsp")) continue;
        const std::string in = "&" + std::string(r.name) + "|";
        EXPECT_EQ(DecodeEntities(in), std::string(r.utf8) + "|") << r.name;
    }
    EXPECT_EQ(kNamedReferenceCount, 2231u);
}

// The lookup by hash against a binary search of the sorted table: every name, each of its
// prefixes, each with a byte changed or one more, and names no table holds.
TEST(DecodeEntities, FindsANameAsASearchOfTheSortedTableDoes) {
    const NamedReference* const end = kNamedReferences + kNamedReferenceCount;
    const auto search = [end](std::string_view name) -> const NamedReference* {
        const NamedReference* it = std::lower_bound(
            kNamedReferences, end, name,
            [](const NamedReference& r, std::string_view n) { return r.name < n; });
        return it != end && it->name == name ? it : nullptr;
    };
    std::vector<std::string> names = {
        "", "&", ";", "amp;;", "AMP;x", "\xC3\xA9;", std::string(40, 'a')};
    for (size_t i = 0; i < kNamedReferenceCount; ++i) {
        const std::string name(kNamedReferences[i].name);
        for (size_t length = 0; length <= name.size(); ++length)
            names.push_back(name.substr(0, length));
        names.push_back(name + ";");
        names.push_back(name + "x");
        for (size_t at = 0; at < name.size(); ++at) {
            for (const char c : {'a', 'Z', '0', ';', '\x80'}) {
                std::string changed = name;
                changed[at] = c;
                names.push_back(changed);
            }
        }
    }
    for (const std::string& name : names) {
        ASSERT_EQ(FindNamedReference(name), search(name)) << name;
    }
}

TEST(DecodeEntities, ReadsAReferenceThatATagSplitAfterStripping) {
    // References are read after the mark-up goes, and the stripper leaves "&nbsp;" for them.
    const std::vector<BytesCase> cases = {
        {"&am<b>p;x", "&x"},
        {"<p>Tom&nbsp;&amp;&nbsp;Jerry</p>", "Tom & Jerry"},
        {"&nb<i>sp;", " "},
        {"&nb&nbsp;sp;", "&nb sp;"},
        {"a > b &nbsp;<i>", "a > b  <i>"},
    };
    for (const BytesCase& c : cases) {
        std::string line = c.in;
        int inside = 0;
        line.resize(StripLineBytes(line.data(), line.size(), inside, Nbsp::Keep));
        EXPECT_EQ(DecodeEntities(line), c.out) << c.in;
    }
}

// Keeping "&nbsp;" for the decoder must not change what the tag rules remove.
TEST(StripLine, KeepingNbspLeavesTheTagRulesAsTheyAre) {
    const std::vector<std::string> pieces{"<", ">", "&nbsp;", "&nb", "sp;", " ", "a", "<b>", "x>y"};
    test::RandomText random(20261215);
    for (int i = 0; i < 50'000; ++i) {
        const std::string line = random.Join(pieces, 10);
        for (int start = 0; start <= 1; ++start) {
            int fast = start;
            int reference = start;
            std::string got = line;
            got.resize(StripLineBytes(got.data(), got.size(), fast, Nbsp::Keep));
            ASSERT_EQ(got, test::ReferenceStripLine(line, reference, false))
                << "line \"" << line << "\" entered with InsideTag " << start;
            ASSERT_EQ(fast, reference)
                << "line \"" << line << "\" entered with InsideTag " << start;
        }
    }
}

class EscapeTextCases : public ::testing::TestWithParam<BytesCase> {};

TEST_P(EscapeTextCases, WritesMarkupCharactersAsReferences) {
    EXPECT_EQ(EscapeText(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EscapeTextCases,
    ::testing::Values(BytesCase{"#include <stdio.h>", "#include &lt;stdio.h&gt;"},
                      BytesCase{"&amp;", "&amp;amp;"},
                      BytesCase{"a && b > c", "a &amp;&amp; b &gt; c"},
                      BytesCase{"<<>>", "&lt;&lt;&gt;&gt;"},
                      BytesCase{"\"quotes\" 'stay' \xE4\xBD\xA0", "\"quotes\" 'stay' \xE4\xBD\xA0"},
                      BytesCase{"", ""}));

}  // namespace
}  // namespace lineshift
