#include "convert/block_names.h"

#include <array>
#include <string>

#include "text/ascii.h"

namespace lineshift::blocks {
namespace {

// The words of class names and ids that say what a block is.
enum class NameKind : std::uint8_t {
    Comments,   // what readers write under an article: left out however much text it holds
    Media,      // a picture gallery or a media player, at the end of a class name
    Elsewhere,  // other stories: left out however much text they hold
    Boiler,     // the page's furniture
    Article,    // where an article says it is
};
struct NameWord {
    std::string_view word;
    NameKind kind;
};

constexpr NameWord kNameWords[] = {
    {"comment", NameKind::Comments},
    {"disqus", NameKind::Comments},
    // Galleries ("grid-gallery") and players ("audio-player"), not "gallery-type-default".
    {"gallery", NameKind::Media},
    {"slideshow", NameKind::Media},
    {"carousel", NameKind::Media},
    {"player", NameKind::Media},
    {"related", NameKind::Elsewhere},
    {"recommend", NameKind::Elsewhere},
    {"outbrain", NameKind::Elsewhere},
    {"taboola", NameKind::Elsewhere},
    {"cookie", NameKind::Elsewhere},
    {"consent", NameKind::Elsewhere},
    {"footer", NameKind::Boiler},
    {"sidebar", NameKind::Boiler},
    {"side-bar", NameKind::Boiler},
    {"share", NameKind::Boiler},
    {"sharing", NameKind::Boiler},
    {"social", NameKind::Boiler},
    {"newsletter", NameKind::Boiler},
    {"subscri", NameKind::Boiler},
    {"promo", NameKind::Boiler},
    {"sponsor", NameKind::Boiler},
    {"advert", NameKind::Boiler},
    {"banner", NameKind::Boiler},
    {"popup", NameKind::Boiler},
    {"modal", NameKind::Boiler},
    {"breadcrumb", NameKind::Boiler},
    {"navbar", NameKind::Boiler},
    {"nav-", NameKind::Boiler},
    {"-nav", NameKind::Boiler},
    {"navigation", NameKind::Boiler},
    {"menu", NameKind::Boiler},
    {"widget", NameKind::Boiler},
    {"masthead", NameKind::Boiler},
    {"pagination", NameKind::Boiler},
    {"pager", NameKind::Boiler},
    {"toolbar", NameKind::Boiler},
    {"login", NameKind::Boiler},
    {"signup", NameKind::Boiler},
    {"teaser", NameKind::Boiler},
    {"most-", NameKind::Boiler},
    {"popular", NameKind::Boiler},
    {"trending", NameKind::Boiler},
    {"sr-only", NameKind::Boiler},
    {"visually-hidden", NameKind::Boiler},
    {"screen-reader", NameKind::Boiler},
    {"author", NameKind::Boiler},
    {"newsfeed", NameKind::Boiler},
    {"caption", NameKind::Boiler},
    {"credit", NameKind::Boiler},
    {"byline", NameKind::Boiler},
    {"article", NameKind::Article},
    {"body", NameKind::Article},
    {"content", NameKind::Article},
    {"entry", NameKind::Article},
    {"main", NameKind::Article},
    {"post", NameKind::Article},
    {"text", NameKind::Article},
    {"blog", NameKind::Article},
    {"story", NameKind::Article},
    {"prose", NameKind::Article},
};

// The words of kNameWords by their first letter: where each letter's run of indices starts in
// kWordsByLetter, and its length.
struct LetterWords {
    std::array<std::uint8_t, 256> first{};
    std::array<std::uint8_t, 256> count{};
    std::array<std::uint8_t, std::size(kNameWords)> index{};
};
constexpr LetterWords kWordsByLetter = [] {
    LetterWords words;
    size_t next = 0;
    for (size_t letter = 0; letter < 256; ++letter) {
        words.first[letter] = static_cast<std::uint8_t>(next);
        for (size_t i = 0; i < std::size(kNameWords); ++i) {
            if (static_cast<unsigned char>(kNameWords[i].word[0]) != letter) continue;
            words.index[next++] = static_cast<std::uint8_t>(i);
            ++words.count[letter];
        }
    }
    return words;
}();

bool HasWord(std::string_view value, std::string_view word) {
    return value.find(word) != std::string_view::npos;
}

// What a class or id says of its block: 25 for an article's words, -25 for the furniture's,
// both when it has both; -50 for a gallery, a player, other stories or a cookie notice, -100
// for comments, whatever else it says. Galleries, players and the rest count but in the names
// scripts hook onto ("js-lightbox-gallery"). The name is read once, its words found where they

}  // namespace

int HintOf(std::string_view value) {
    std::string lower(value);
    for (char& c : lower) c = AsciiLower(c);
    const std::string_view name(lower);
    bool boiler = false;
    bool article = false;
    bool elsewhere = false;
    size_t classStart = 0;  // where the class name around the position starts
    for (size_t i = 0; i < name.size(); ++i) {
        const auto letter = static_cast<unsigned char>(name[i]);
        if (letter == ' ') classStart = i + 1;
        const size_t first = kWordsByLetter.first[letter];
        for (size_t k = first; k < first + kWordsByLetter.count[letter]; ++k) {
            const NameWord& w = kNameWords[kWordsByLetter.index[k]];
            if (name.compare(i, w.word.size(), w.word) != 0) continue;
            const bool hook = name.substr(classStart).starts_with("js-");
            switch (w.kind) {
                case NameKind::Comments:
                    return -100;
                case NameKind::Media: {
                    const size_t end = i + w.word.size();
                    if (!hook && (end == name.size() || name[end] == ' ')) elsewhere = true;
                    break;
                }
                case NameKind::Elsewhere:
                    if (!hook) elsewhere = true;
                    boiler = true;
                    break;
                case NameKind::Boiler:
                    boiler = true;
                    break;
                case NameKind::Article:
                    article = true;
                    break;
            }
        }
    }
    if (elsewhere) return kElsewhere;
    return (boiler ? -25 : 0) + (article ? 25 : 0);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// What the style attribute `value` says: whether it hides the element.
bool StyleHides(std::string_view value) {
    if (!HasWord(value, "none") && !HasWord(value, "hidden") && !HasWord(value, "NONE") &&
        !HasWord(value, "HIDDEN")) {
        return false;
    }
    std::string lower;
    for (char c : value) {
        if (!IsBlank(c)) lower += AsciiLower(c);
    }
    return HasWord(lower, "display:none") || HasWord(lower, "visibility:hidden");
}

// The flags the attribute `name` gives an element: its role, an articleBody, hiding.
std::uint8_t FlagsOfAttribute(std::string_view name, std::string_view value) {
    if (name == "role") {
        if (value == "main" || value == "article") return kArticle;
        for (std::string_view role : {"navigation", "banner", "contentinfo", "complementary",
                                      "menu", "dialog", "alert", "search"}) {
            if (value == role) return kBoiler;
        }
        return 0;
    }
    if (name == "itemprop") return HasWord(value, "articleBody") ? kArticle : 0;
    if (name == "hidden") return kHidden;
    if (name == "aria-hidden") return value == "true" ? kHidden : 0;
    if (name == "style") return StyleHides(value) ? kHidden : 0;
    return 0;
}

// The flags an element has by its name alone.
std::uint8_t FlagsOf(std::string_view name) {
    if (name == "article" || name == "main") return kArticle;
    // Navigation, asides and footers, and the controls of forms and players, whose words
    // are no part of an article.
    if (name == "nav" || name == "aside" || name == "footer" || name == "form" ||
        name == "select" || name == "fieldset" || name == "dialog" || name == "figcaption") {
        return kBoiler;
    }
    if (name == "h1") return kHeading | kTopHeading;
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '2' && name[1] <= '6') return kHeading;
    if (name == "p" || name == "pre" || name == "td" || name == "blockquote" || name == "dd" ||
        name == "listing") {
        return kParagraph;
    }
    if (name == "ul" || name == "ol" || name == "dl" || name == "menu") {
        return kLinkList;
    }
    return 0;
}

// Whether an element of `kind` is an inline one that holds text and may be hidden.
bool IsHideableInline(TagKind kind) {
    return kind == TagKind::Inline || kind == TagKind::Foreign || kind == TagKind::Superscript ||
           kind == TagKind::Subscript;
}

// Whether the element `name` of `kind` is a block of the tree.
bool IsBlock(TagKind kind, std::string_view name) {
    switch (kind) {
        case TagKind::Block:
            return name != "frame";
        case TagKind::Item:
        case TagKind::UnorderedList:
        case TagKind::OrderedList:
        case TagKind::Cell:
        case TagKind::Pre:
        case TagKind::Body:
            return true;
        default:
            return false;
    }
}

// The score a block starts with when it first gets points, by its name.
float BaseScore(std::uint32_t name) {
    switch (name) {
        case Hash("div"):
        case Hash("article"):
        case Hash("main"):
        case Hash("section"):
            return 5;
        case Hash("pre"):
        case Hash("td"):
        case Hash("blockquote"):
            return 3;
        case Hash("address"):
        case Hash("ol"):
        case Hash("ul"):
        case Hash("dl"):
        case Hash("dd"):
        case Hash("dt"):
        case Hash("li"):
        case Hash("form"):
            return -3;
        case Hash("h1"):
        case Hash("h2"):
        case Hash("h3"):
        case Hash("h4"):
        case Hash("h5"):
        case Hash("h6"):
        case Hash("th"):
            return -5;
        default:
            return 0;
    }
}

}  // namespace lineshift::blocks
