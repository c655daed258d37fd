#include "convert/block_names.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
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

static_assert(std::all_of(std::begin(kNameWords), std::end(kNameWords),
                          [](const NameWord& w) { return w.word.size() > 2; }));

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

// The pairs of letters that start a word of kNameWords, a bit for each pair.
constexpr std::array<std::uint64_t, 1024> kWordStarts = [] {
    std::array<std::uint64_t, 1024> starts{};
    for (const NameWord& w : kNameWords) {
        const size_t pair =
            static_cast<unsigned char>(w.word[0]) * 256u + static_cast<unsigned char>(w.word[1]);
        starts[pair / 64] |= std::uint64_t{1} << (pair % 64);
    }
    return starts;
}();

bool StartsWord(char first, char second) {
    const size_t pair =
        static_cast<unsigned char>(first) * 256u + static_cast<unsigned char>(second);
    return (kWordStarts[pair / 64] >> (pair % 64)) & 1;
}

bool HasWord(std::string_view value, std::string_view word) {
    return value.find(word) != std::string_view::npos;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

}  // namespace

// Galleries, players and the rest count but in the names scripts hook onto
// ("js-lightbox-gallery"). The name is read once, its words found where they start.
namespace {

// What the words found in a name say so far.
struct NameReading {
    bool boiler = false;
    bool article = false;
    bool elsewhere = false;
    bool comments = false;

    // Notes the word `kind`, of a name that is a script's hook or not, ending its class name
    // or not.
    void Note(NameKind kind, bool hook, bool endsName) {
        switch (kind) {
            case NameKind::Comments:
                comments = true;
                break;
            case NameKind::Media:
                if (!hook && endsName) elsewhere = true;
                break;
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
};

}  // namespace

int HintOf(std::string_view value) {
    // Lowered on the stack: class names and ids are short.
    std::array<char, 256> buffer;  // written before it is read
    std::string longer;
    char* lower = buffer.data();
    if (value.size() > buffer.size()) {
        longer.resize(value.size());
        lower = longer.data();
    }
    for (size_t i = 0; i < value.size(); ++i) lower[i] = AsciiLower(value[i]);
    const std::string_view name(lower, value.size());
    NameReading reading;
    size_t classStart = 0;  // where the class name around the position starts
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == ' ') classStart = i + 1;
        // Most places start no word: their first two letters say so.
        if (!StartsWord(name[i], name[i + 1])) continue;
        const auto letter = static_cast<unsigned char>(name[i]);
        const size_t first = kWordsByLetter.first[letter];
        for (size_t k = first; k < first + kWordsByLetter.count[letter]; ++k) {
            const NameWord& w = kNameWords[kWordsByLetter.index[k]];
            if (name[i + 1] != w.word[1] || name.compare(i, w.word.size(), w.word) != 0) continue;
            const size_t end = i + w.word.size();
            reading.Note(w.kind, name.substr(classStart).starts_with("js-"),
                         end == name.size() || name[end] == ' ');
        }
        if (reading.comments) return -100;
    }
    if (reading.elsewhere) return kElsewhere;
    return (reading.boiler ? -25 : 0) + (reading.article ? 25 : 0);
}

int HintCache::HintFor(std::string_view value) {
    const std::uint64_t hash = std::hash<std::string_view>{}(value);
    if (!m_slots.empty()) {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (!slot.used) break;
            if (slot.hash == hash &&
                std::string_view(m_names).substr(slot.offset, slot.length) == value) {
                return slot.hint;
            }
        }
    }
    const int hint = HintOf(value);
    if (m_count >= kRemembered || m_names.size() + value.size() > UINT32_MAX) return hint;
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at].used) at = (at + 1) & mask;
    m_slots[at] = {hash, static_cast<std::uint32_t>(m_names.size()),
                   static_cast<std::uint32_t>(value.size()), hint, true};
    m_names.append(value);
    ++m_count;
    return hint;
}

void HintCache::Grow() {
    std::vector<Slot> slots(m_slots.empty() ? 64 : m_slots.size() * 2);
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (!slot.used) continue;
        size_t at = slot.hash & mask;
        while (slots[at].used) at = (at + 1) & mask;
        slots[at] = slot;
    }
    m_slots = std::move(slots);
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
