// What class names and ids say of a block, and the page's memory of them.
#include "convert/block_names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lineshift::blocks {
namespace {

struct NameCase {
    const char* name;
    int hint;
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
    };
    for (const NameCase& c : cases) EXPECT_EQ(HintOf(c.name), c.hint) << c.name;
}

// The cache answers as HintOf does for every name, the same name again, past the names it
// remembers, and while its table grows.
TEST(HintCache, AnswersAsHintOfForEveryName) {
    std::vector<std::string> names;
    const char* const words[] = {"post", "footer", "comment", "wrap", "gallery", "text"};
    for (size_t i = 0; i < HintCache::kRemembered + 500; ++i) {
        names.push_back(std::string(words[i % std::size(words)]) + "-" + std::to_string(i));
    }
    HintCache cache;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names) ASSERT_EQ(cache.HintFor(name), HintOf(name)) << name;
    }
}

}  // namespace
}  // namespace lineshift::blocks
