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

}  // namespace
}  // namespace lineshift
