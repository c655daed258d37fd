#include "convert/tag_kinds.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lineshift {
namespace {

// Sorted by name, each name once (checked below).
constexpr KnownTag kTags[] = {
    {"address", TagKind::Block},     {"article", TagKind::Block},
    {"aside", TagKind::Block},       {"base", TagKind::HeadOnly},
    {"basefont", TagKind::HeadOnly}, {"bgsound", TagKind::HeadOnly},
    {"blockquote", TagKind::Block},  {"body", TagKind::Body},
    {"br", TagKind::Break},          {"caption", TagKind::Block},
    {"center", TagKind::Block},      {"dd", TagKind::Block},
    {"details", TagKind::Block},     {"dialog", TagKind::Block},
    {"dir", TagKind::UnorderedList}, {"div", TagKind::Block},
    {"dl", TagKind::Block},          {"dt", TagKind::Block},
    {"fieldset", TagKind::Block},    {"figcaption", TagKind::Block},
    {"figure", TagKind::Block},      {"footer", TagKind::Block},
    {"form", TagKind::Block},        {"frame", TagKind::Block},
    {"frameset", TagKind::Block},    {"h1", TagKind::Block},
    {"h2", TagKind::Block},          {"h3", TagKind::Block},
    {"h4", TagKind::Block},          {"h5", TagKind::Block},
    {"h6", TagKind::Block},          {"head", TagKind::Head},
    {"header", TagKind::Block},      {"hgroup", TagKind::Block},
    {"hr", TagKind::Rule},           {"html", TagKind::HeadOnly},
    {"iframe", TagKind::Hidden},     {"img", TagKind::Image},
    {"input", TagKind::Input},       {"legend", TagKind::Block},
    {"li", TagKind::Item},           {"link", TagKind::HeadOnly},
    {"listing", TagKind::Pre},       {"main", TagKind::Block},
    {"math", TagKind::Foreign},      {"menu", TagKind::UnorderedList},
    {"meta", TagKind::HeadOnly},     {"nav", TagKind::Block},
    {"noembed", TagKind::Hidden},    {"noframes", TagKind::Hidden},
    {"noscript", TagKind::HeadOnly}, {"ol", TagKind::OrderedList},
    {"optgroup", TagKind::Block},    {"option", TagKind::Block},
    {"p", TagKind::Block},           {"plaintext", TagKind::Plaintext},
    {"pre", TagKind::Pre},           {"script", TagKind::Hidden},
    {"search", TagKind::Block},      {"section", TagKind::Block},
    {"select", TagKind::Block},      {"style", TagKind::Hidden},
    {"sub", TagKind::Subscript},     {"summary", TagKind::Block},
    {"sup", TagKind::Superscript},   {"svg", TagKind::Foreign},
    {"table", TagKind::Block},       {"tbody", TagKind::Block},
    {"td", TagKind::Cell},           {"template", TagKind::Template},
    {"textarea", TagKind::Textarea}, {"tfoot", TagKind::Block},
    {"th", TagKind::Cell},           {"thead", TagKind::Block},
    {"title", TagKind::Title},       {"tr", TagKind::Block},
    {"ul", TagKind::UnorderedList},  {"xmp", TagKind::Xmp},
};

constexpr bool SortedAndUnique() {
    for (size_t i = 1; i < std::size(kTags); ++i) {
        if (kTags[i - 1].name >= kTags[i].name) return false;
    }
    return true;
}
static_assert(SortedAndUnique(), "kTags is sorted by name and holds each name once");

// The names of kTags in a table of slots made when the program is compiled, one name to a slot:
// a tag's kind is looked up for every tag, and a general hash map, or a search of the sorted
// list, costs more than the rest of reading the tag. A name's key is its length and its first,
// middle and last bytes, which tell apart every name of kTags (and are all of a name of up to
// three bytes); its slot comes from the key times a multiplier that the compiler searches for
// until no two names share a slot. A lookup then compares one key, and for a longer name the
// bytes between.
constexpr int kSlotBits = 9;
constexpr size_t kSlots = size_t{1} << kSlotBits;
constexpr size_t kLongest = 15;
static_assert(kLongest <= 16, "a name is compared as two words of at most eight bytes");

constexpr std::uint32_t KeyOf(std::string_view name) {
    return static_cast<std::uint32_t>(name.size()) |
           std::uint32_t{static_cast<unsigned char>(name.front())} << 8 |
           std::uint32_t{static_cast<unsigned char>(name[name.size() / 2])} << 16 |
           std::uint32_t{static_cast<unsigned char>(name.back())} << 24;
}

constexpr size_t SlotOf(std::uint32_t key, std::uint64_t multiplier) {
    return static_cast<size_t>((key * multiplier) >> (64 - kSlotBits));
}

struct Slot {
    std::uint32_t key = 0;  // 0 for an empty slot: no name is empty
    TagKind kind = TagKind::Inline;
    std::array<char, kLongest> name{};
};

constexpr bool NamesFit() {
    for (size_t i = 0; i < std::size(kTags); ++i) {
        const std::string_view name = kTags[i].name;
        if (name.empty() || name.size() > kLongest) return false;
        for (size_t j = 0; j < i; ++j) {
            if (KeyOf(kTags[j].name) == KeyOf(name)) return false;
        }
    }
    return true;
}
static_assert(NamesFit(), "every name of kTags fits a slot and has a key of its own");

constexpr bool OneNameASlot(std::uint64_t multiplier) {
    std::array<bool, kSlots> taken{};
    for (const KnownTag& tag : kTags) {
        const size_t slot = SlotOf(KeyOf(tag.name), multiplier);
        if (taken[slot]) return false;
        taken[slot] = true;
    }
    return true;
}

// Odd multipliers from a fixed sequence, the first that gives every name a slot of its own.
constexpr std::uint64_t FindMultiplier() {
    std::uint64_t multiplier = 0x9E3779B97F4A7C15;
    for (int tries = 0; tries < 20'000; ++tries) {
        if (OneNameASlot(multiplier)) return multiplier;
        multiplier = (multiplier * 6364136223846793005 + 1442695040888963407) | 1;
    }
    return 0;
}

constexpr std::uint64_t kMultiplier = FindMultiplier();
static_assert(kMultiplier != 0, "no multiplier gives every name of kTags a slot of its own");

constexpr std::array<Slot, kSlots> MakeIndex() {
    std::array<Slot, kSlots> slots{};
    for (const KnownTag& tag : kTags) {
        Slot& slot = slots[SlotOf(KeyOf(tag.name), kMultiplier)];
        slot.key = KeyOf(tag.name);
        slot.kind = tag.kind;
        std::copy(tag.name.begin(), tag.name.end(), slot.name.begin());
    }
    return slots;
}

constexpr std::array<Slot, kSlots> kIndex = MakeIndex();

// Whether `name` (at least sizeof(Word) bytes, at most kLongest) and the name of a slot have the
// same first and the same last sizeof(Word) bytes: for a name of up to twice that, the same
// bytes.
template <class Word>
bool SameWord(std::string_view name, const std::array<char, kLongest>& slotName) {
    const size_t back = name.size() - sizeof(Word);
    Word nameFront = 0;
    Word nameBack = 0;
    Word slotFront = 0;
    Word slotBack = 0;
    std::memcpy(&nameFront, name.data(), sizeof(Word));
    std::memcpy(&nameBack, name.data() + back, sizeof(Word));
    std::memcpy(&slotFront, slotName.data(), sizeof(Word));
    std::memcpy(&slotBack, slotName.data() + back, sizeof(Word));
    return ((nameFront ^ slotFront) | (nameBack ^ slotBack)) == 0;
}

}  // namespace

std::span<const KnownTag> KnownTags() {
    return kTags;
}

TagKind KindOf(std::string_view name) {
    if (name.empty() || name.size() > kLongest) return TagKind::Inline;
    const std::uint32_t key = KeyOf(name);
    const Slot& slot = kIndex[SlotOf(key, kMultiplier)];
    if (slot.key != key) return TagKind::Inline;
    // The key holds the whole of a name of up to three bytes; a longer one is compared as two
    // words, its first and its last four or eight bytes (which overlap in a shorter name), in
    // place of a loop over its bytes.
    const size_t size = name.size();
    if (size <= 3) return slot.kind;
    const bool same = size >= 8 ? SameWord<std::uint64_t>(name, slot.name)
                                : SameWord<std::uint32_t>(name, slot.name);
    return same ? slot.kind : TagKind::Inline;
}

}  // namespace lineshift
