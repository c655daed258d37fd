#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/tag_kinds.h"

// What the names of a page's elements, and of their classes, ids and roles, say of the blocks
// the main content is looked for among.
namespace lineshift::blocks {

enum Flag : std::uint8_t {
    kHidden = 1,       // hidden, aria-hidden or display:none: never shown
    kArticle = 2,      // article, main or an articleBody: where an article says it is
    kBoiler = 4,       // nav, aside, footer and the roles of such blocks
    kHeading = 8,      // h1 to h6
    kTopHeading = 16,  // h1
    kParagraph = 32,   // a block that holds running text: p, pre, td, blockquote...
    kLinkList = 64,    // a list or a table, which lists of links are made of
    kNotes = 128,      // references, footnotes: under an article, never the article itself
};

// The name of a tag as the tree keeps it (FNV-1a), so tags are compared as numbers.
constexpr std::uint32_t Hash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

// The hint of a block whose names say it holds no part of the article.
constexpr int kElsewhere = -50;

// What a class or id says of its block. Its hint: 25 for an article's words, -25 for the
// furniture's, both when it has both; kElsewhere for a gallery, a player, other stories or a
// cookie notice, -100 for comments. Its flags: kNotes for a list of sources or of notes.
struct NameHint {
    int hint = 0;
    std::uint8_t flags = 0;

    bool operator==(const NameHint&) const = default;
};

// The name is read in one pass, the words found by an automaton.
NameHint HintOf(std::string_view value);

// The same reading by the plain rules: every word tried at every place of the name lowered.
// The reference HintOf is checked against.
NameHint PlainHintOf(std::string_view value);

// The flags the attribute `name` gives an element: its role, an articleBody, hiding.
std::uint8_t FlagsOfAttribute(std::string_view name, std::string_view value);

// The flags an element has by its name alone.
std::uint8_t FlagsOf(std::string_view name);
// The same by the name's Hash, as the tree keeps it: a switch, not a row of comparisons. The
// same answer for every element the page's tree is made of (the known tags).
std::uint8_t FlagsOf(std::uint32_t name);

// Whether an element of `kind` is an inline one that holds text and may be hidden.
bool IsHideableInline(TagKind kind);

// Whether the element `name` of `kind` is a block of the tree.
bool IsBlock(TagKind kind, std::string_view name);

// The score a block starts with when it first gets points, by its name.
float BaseScore(std::uint32_t name);

}  // namespace lineshift::blocks
