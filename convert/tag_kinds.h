#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lineshift {

// What an element does to the text layout.
enum class TagKind : std::uint8_t {
    Inline,
    Block,
    Break,
    Rule,
    Item,
    UnorderedList,
    OrderedList,
    Cell,
    Pre,       // pre, listing
    Textarea,  // raw text shown as written
    Xmp,
    Title,
    Hidden,  // raw text never shown: script, style, iframe...
    Plaintext,
    Template,
    Head,
    Body,
    HeadOnly,  // elements that may stand in the head without ending it
    Foreign,
    Image,
    Input,
    Superscript,
    Subscript,
};

struct KnownTag {
    std::string_view name;
    TagKind kind;
};

// The elements the layout knows, sorted by name; every other element is Inline.
std::span<const KnownTag> KnownTags();

// The kind of the element `name` (in small letters): looked up for every tag, in a table
// made from KnownTags when the program is compiled.
TagKind KindOf(std::string_view name);

}  // namespace lineshift
