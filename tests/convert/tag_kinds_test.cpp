#include "convert/tag_kinds.h"

#include <string>

#include <gtest/gtest.h>

namespace lineshift {
namespace {

// The index made from the sorted list finds every name in it, and no other name.
TEST(TagKinds, TheIndexFindsExactlyTheKnownNames) {
    const auto known = KnownTags();
    ASSERT_FALSE(known.empty());
    const auto isKnown = [&known](std::string_view name) {
        for (const KnownTag& tag : known) {
            if (tag.name == name) return true;
        }
        return false;
    };
    for (const KnownTag& tag : known) {
        EXPECT_EQ(KindOf(tag.name), tag.kind) << tag.name;
        const std::string name(tag.name);
        // The same length, first, middle and last bytes, another second byte.
        std::string inner = name;
        if (inner.size() >= 4) inner[1] = inner[1] == 'z' ? 'y' : 'z';
        for (const std::string& other :
             {name + "x", "x" + name, name.substr(0, name.size() - 1), name.substr(1), inner}) {
            if (!isKnown(other)) {
                EXPECT_EQ(KindOf(other), TagKind::Inline) << other;
            }
        }
    }
    for (std::string_view other : {"", "a", "span", "P", "DIV", "abcdefghijklmnopq"}) {
        EXPECT_EQ(KindOf(other), TagKind::Inline) << other;
    }
}

// A known name with any one of its bytes changed, or made capital, is not known: every byte
// of a name is compared, whatever its length.
TEST(TagKinds, EveryByteOfANameCounts) {
    const auto known = KnownTags();
    const auto isKnown = [&known](std::string_view name) {
        for (const KnownTag& tag : known) {
            if (tag.name == name) return true;
        }
        return false;
    };
    for (const KnownTag& tag : known) {
        for (size_t i = 0; i < tag.name.size(); ++i) {
            for (const char replacement : {'q', '0', '-', static_cast<char>(tag.name[i] - 32)}) {
                std::string other(tag.name);
                if (other[i] == replacement) continue;
                other[i] = replacement;
                if (isKnown(other)) continue;
                EXPECT_EQ(KindOf(other), TagKind::Inline) << other;
            }
        }
    }
}

// A name cut from a longer buffer is read within its own bytes.
TEST(TagKinds, ANameInsideALongerTextIsReadAlone) {
    const std::string text = "xblockquotex tablex";
    EXPECT_EQ(KindOf(std::string_view(text).substr(1, 10)), TagKind::Block);
    EXPECT_EQ(KindOf(std::string_view(text).substr(13, 5)), TagKind::Block);
    EXPECT_EQ(KindOf(std::string_view(text).substr(13, 4)), TagKind::Inline);
}

}  // namespace
}  // namespace lineshift
