// What class names and ids say of a block.
#include "convert/block_names.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "convert/tag_kinds.h"

namespace lineshift::blocks {

void PrintTo(const NameHint& names, std::ostream* os) {
    *os << "{hint " << names.hint << ", flags " << static_cast<int>(names.flags) << "}";
}

namespace {

struct NameCase {
    const char* name;
    int hint;
    std::uint8_t flags = 0;
};

TEST(HintOf, ReadsTheWordsOfClassNamesAndIds) {
    const NameCase cases[] = {
        {"", 0},
        {"wrapper grid", 0},
        {"article-body", 25},
        {"Post-Content", 25},  // in any case
        {"site-footer", -25},
        {"entry sidebar", 0},  // an article's word and the furniture's
        {"comment-list", -100},
        {"post comments", -100},  // comments, whatever else
        {"grid-gallery", kElsewhere},
        {"gallery-type-default", 0},  // a gallery's word, not at the name's end
        {"js-lightbox-gallery", 0},   // a script's hook
        {"jp-relatedposts", kElsewhere},
        {"js-related", -25},
        {"cookie-notice", kElsewhere},
        {"article__references", 25, kNotes},  // a list of sources, whatever else
        {"mw-references-wrap", 0, kNotes},
        {"reflist columns", 0, kNotes},
        {"Bibliography", 0, kNotes},
        {"footnotes", 0, kNotes},
        {"field--type-entity-reference", 0},  // a content system's field, not a list
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(HintOf(c.name), (NameHint{c.hint, c.flags})) << c.name;
}

// The automaton reads a name as the plain rules do: names of every length up to 70 made of
// pieces of the words (their beginnings, their ends, the words whole, overlapping), capitals,
// blanks, hooks, bytes no word holds and UTF-8 leads.
TEST(HintOf, ReadsAsThePlainRules) {
    using namespace std::string_view_literals;
    const std::string_view pieces[] = {
        "comment", "comm",    "ment",      "gallery",   "galler",  "player",     "related",
        "relat",   "cookie",  "side",      "-bar",      "sidebar", "nav",        "nav-",
        "-nav",    "bar",     "share",     "sharing",   "most-",   "sr-only",    "author",
        "article", "body",    "content",   "text",      "post",    "story",      "js-",
        "JS-",     "Js-",     "MAIN",      "Menu",      "SideBar", " ",          "  ",
        "\t",      "-",       "x",         "q",         "\xC3",    "\xA9",       "\xE2\x80\x94",
        "\xFF",    "\0"sv,    "recommend", "subscri",   "entry",   "references", "refer",
        "ences",   "reflist", "biblio",    "footnotes",
    };
    std::uint32_t random = 12345;
    auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 16;
    };
    for (size_t length = 0; length <= 70; ++length) {
        for (int round = 0; round < 300; ++round) {
            std::string name;
            while (name.size() < length) name += pieces[next() % std::size(pieces)];
            name.resize(length);
            ASSERT_EQ(HintOf(name), PlainHintOf(name)) << name;
        }
    }
    // Every word alone, in both cases, at the end of a name and inside one.
    for (const NameCase& c : {NameCase{"newsletter", -25}, NameCase{"NAVIGATION", -25},
                              NameCase{"x-disqus_thread", -100}, NameCase{"visually-hidden", -25},
                              NameCase{"TABOOLA", kElsewhere}, NameCase{"prose", 25},
                              NameCase{"REFERENCES", 0, kNotes}}) {
        EXPECT_EQ(HintOf(c.name), (NameHint{c.hint, c.flags})) << c.name;
        EXPECT_EQ(PlainHintOf(c.name), (NameHint{c.hint, c.flags})) << c.name;
    }
}

// The tree looks an element's flags up by its name's hash: the same flags as by its name, for
// every element the layout knows and for names it does not.
TEST(FlagsOf, ByTheHashAsByTheName) {
    for (const KnownTag& tag : KnownTags()) {
        EXPECT_EQ(FlagsOf(Hash(tag.name)), FlagsOf(tag.name)) << tag.name;
    }
    for (std::string_view name : {"h7", "h", "x-menu", "header", "section", "article-body", "td ",
                                  "listings", "mainx", ""}) {
        EXPECT_EQ(FlagsOf(Hash(name)), FlagsOf(name)) << name;
    }
}

}  // namespace
}  // namespace lineshift::blocks
