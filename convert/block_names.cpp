#include "convert/block_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
    Notes,      // a list of sources or of notes: under an article, never the article itself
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
    // Sources' long items, full of commas, would outscore the article they stand under. Not a
    // singular "reference", which names the fields of content systems ("entity-reference").
    {"references", NameKind::Notes},
    {"reflist", NameKind::Notes},
    {"footnotes", NameKind::Notes},
    {"bibliograph", NameKind::Notes},
};

static_assert(std::all_of(std::begin(kNameWords), std::end(kNameWords),
                          [](const NameWord& w) { return w.word.size() > 2; }));

// The words of kNameWords found in one pass over a name, whatever their letters' case: an
// automaton with a state for each beginning of a word (a trie), where each byte leads to the
// state of the longest beginning of a word the name ends in (Aho and Corasick's).
constexpr size_t kLetterCount = [] {
    std::array<bool, 256> seen{};
    size_t count = 0;
    for (const NameWord& w : kNameWords) {
        for (char c : w.word) {
            if (!seen[static_cast<unsigned char>(c)]) ++count;
            seen[static_cast<unsigned char>(c)] = true;
        }
    }
    return count;
}();
constexpr size_t kStateCount = [] {
    size_t count = 1;
    for (const NameWord& w : kNameWords) count += w.word.size();
    return count;
}();
constexpr size_t kLongestWord = [] {
    size_t longest = 0;
    for (const NameWord& w : kNameWords) longest = std::max(longest, w.word.size());
    return longest;
}();
// Each state's row of the automaton's table: a column for each letter, and column 0 for the
// bytes no word holds.
constexpr size_t kRow = kLetterCount + 1;
static_assert(kStateCount * kRow <= 0xFFFF);

struct WordMatcher {
    // What each byte is to the automaton: 0 for a byte no word holds, else its letter's
    // number; a capital reads as its small letter.
    std::array<std::uint8_t, 256> letter{};
    // The state after each state and letter, as where the next state's row starts. The states
    // where words end come last, from the row `ending` on.
    std::array<std::uint16_t, kStateCount * kRow> next{};
    size_t ending = 0;
    // The kinds of the words that end in each state, a bit for each NameKind.
    std::array<std::uint8_t, kStateCount> ends{};
};

using Table = std::array<std::uint16_t, kStateCount * kRow>;

// Numbers the letters of the words, a capital as its small letter.
constexpr void NumberLetters(WordMatcher& m) {
    std::uint8_t letters = 0;
    for (const NameWord& w : kNameWords) {
        for (char c : w.word) {
            std::uint8_t& letter = m.letter[static_cast<unsigned char>(c)];
            if (letter == 0) letter = ++letters;
        }
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        m.letter[static_cast<unsigned char>(c)] =
            m.letter[static_cast<unsigned char>(AsciiLower(c))];
    }
}

// The trie of the words, a state's child for each letter (0, the root, is no state's child);
// notes the kinds of the words that end in each state.
constexpr Table Trie(WordMatcher& m) {
    Table child{};
    std::uint16_t states = 1;
    for (const NameWord& w : kNameWords) {
        size_t at = 0;
        for (char c : w.word) {
            std::uint16_t& to = child[at * kRow + m.letter[static_cast<unsigned char>(c)]];
            if (to == 0) to = states++;
            at = to;
        }
        m.ends[at] |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(w.kind));
    }
    return child;
}

// The automaton's steps: breadth first, so that a state's fallback (the longest beginning of a
// word its own beginning ends in, shorter than it) is done before the state.
constexpr void Link(WordMatcher& m, const Table& child) {
    std::array<std::uint16_t, kStateCount> fallback{};
    std::array<std::uint16_t, kStateCount> queue{};
    size_t head = 0;
    size_t tail = 0;
    for (size_t c = 0; c < kRow; ++c) {
        m.next[c] = child[c];
        if (child[c] != 0) queue[tail++] = child[c];
    }
    while (head < tail) {
        const size_t at = queue[head++];
        m.ends[at] |= m.ends[fallback[at]];
        for (size_t c = 0; c < kRow; ++c) {
            const std::uint16_t to = child[at * kRow + c];
            const std::uint16_t otherwise = m.next[fallback[at] * kRow + c];
            m.next[at * kRow + c] = to == 0 ? otherwise : to;
            if (to == 0) continue;
            fallback[to] = otherwise;
            queue[tail++] = to;
        }
    }
}

// Puts the states where words end last (the root, where none does, stays first), so that one
// comparison tells them, and makes each step name where its state's row starts.
constexpr void EndingLast(WordMatcher& m) {
    std::array<std::uint16_t, kStateCount> number{};
    std::uint16_t next = 0;
    for (int ending = 0; ending < 2; ++ending) {
        for (size_t at = 0; at < kStateCount; ++at) {
            if ((m.ends[at] != 0) == (ending == 1)) number[at] = next++;
        }
        if (ending == 0) m.ending = next * kRow;
    }
    WordMatcher renumbered = m;
    for (size_t at = 0; at < kStateCount; ++at) {
        renumbered.ends[number[at]] = m.ends[at];
        for (size_t c = 0; c < kRow; ++c) {
            renumbered.next[number[at] * kRow + c] =
                static_cast<std::uint16_t>(number[m.next[at * kRow + c]] * kRow);
        }
    }
    m = renumbered;
}

constexpr WordMatcher kMatcher = [] {
    WordMatcher m;
    NumberLetters(m);
    Link(m, Trie(m));
    EndingLast(m);
    return m;
}();
static_assert(kMatcher.ending > 0 && kMatcher.next[0] == 0);

bool HasWord(std::string_view value, std::string_view word) {
    return value.find(word) != std::string_view::npos;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

}  // namespace

// Galleries, players and the rest count but in the names scripts hook onto
// ("js-lightbox-gallery"). The name is read once, its words found where they end.
namespace {

// What the words found in a name say so far.
struct NameReading {
    bool boiler = false;
    bool article = false;
    bool elsewhere = false;
    bool comments = false;
    bool notes = false;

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
            case NameKind::Notes:
                notes = true;
                break;
        }
    }

    // Notes the words of the kinds `kinds` (a bit for each NameKind) that end at one place.
    void NoteAll(std::uint8_t kinds, bool hook, bool endsName) {
        for (unsigned kind = 0; kinds != 0; ++kind, kinds >>= 1) {
            if (kinds & 1) Note(static_cast<NameKind>(kind), hook, endsName);
        }
    }

    NameHint Hint() const {
        const std::uint8_t flags = notes ? kNotes : 0;
        if (comments) return {-100, flags};
        if (elsewhere) return {kElsewhere, flags};
        return {(boiler ? -25 : 0) + (article ? 25 : 0), flags};
    }
};

// Whether the class name that starts `name` is a script's hook ("js-...").
bool IsHook(std::string_view name) {
    return name.size() >= 3 && AsciiLower(name[0]) == 'j' && AsciiLower(name[1]) == 's' &&
           name[2] == '-';
}

}  // namespace

namespace {

// The automaton's next state after the byte `c`, from the state whose row starts at `row`.
size_t Step(size_t row, char c) {
    return kMatcher.next[row + kMatcher.letter[static_cast<unsigned char>(c)]];
}

// The kinds of words whose place in their class name counts: the others count wherever they
// stand.
constexpr std::uint8_t kPlaced = (1u << static_cast<unsigned>(NameKind::Media)) |
                                 (1u << static_cast<unsigned>(NameKind::Elsewhere));

// Notes the words that end at `i`, in the state whose row starts at `row`.
void NoteWords(std::string_view value, size_t i, size_t row, NameReading& reading) {
    const std::uint8_t kinds = kMatcher.ends[row / kRow];
    bool hook = false;
    bool endsName = false;
    // Most words found ("content", "menu") are not of those: their class name is not looked
    // for.
    if (kinds & kPlaced) {
        // The class name they stand in starts after the blank before them.
        const size_t blank = value.rfind(' ', i);
        const size_t classStart = blank == std::string_view::npos ? 0 : blank + 1;
        hook = IsHook(value.substr(classStart));
        endsName = i + 1 == value.size() || value[i + 1] == ' ';
    }
    reading.NoteAll(kinds, hook, endsName);
}

}  // namespace

// Each step waits for the one before it, so a long name is read as two halves at once: the
// second automaton starts as many bytes before its half as a word is long less one, and so
// sees whole every word that ends in its half; it notes only those.
NameHint HintOf(std::string_view value) {
    NameReading reading;
    const size_t n = value.size();
    const size_t half = n >= 2 * kLongestWord ? n / 2 : n;
    size_t i = 0;
    size_t row = 0;  // where the state's row starts
    if (half < n) {
        size_t j = half - (kLongestWord - 1);
        size_t other = 0;
        for (; i < half; ++i, ++j) {
            row = Step(row, value[i]);
            other = Step(other, value[j]);
            if (row >= kMatcher.ending) NoteWords(value, i, row, reading);
            if (other >= kMatcher.ending && j >= half) NoteWords(value, j, other, reading);
        }
        i = j;
        row = other;
    }
    for (; i < n; ++i) {
        row = Step(row, value[i]);
        if (row >= kMatcher.ending) NoteWords(value, i, row, reading);
    }
    return reading.Hint();
}

NameHint PlainHintOf(std::string_view value) {
    std::string name(value);
    for (char& c : name) c = AsciiLower(c);
    NameReading reading;
    size_t classStart = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ' ') classStart = i + 1;
        for (const NameWord& w : kNameWords) {
            if (name.compare(i, w.word.size(), w.word) != 0) continue;
            const size_t end = i + w.word.size();
            reading.Note(w.kind, name.substr(classStart).starts_with("js-"),
                         end == name.size() || name[end] == ' ');
        }
    }
    return reading.Hint();
}

// What the style attribute `value` says: whether it hides the element.
bool StyleHides(std::string_view value) {
    if (!HasWord(value, "none") && !HasWord(value, "hidden") && !HasWord(value, "NONE") &&
        !HasWord(value, "HIDDEN")) {
        return false;
    }
    // The value without its blanks, in small letters, written in place.
    std::string lower(value.size(), '\0');
    size_t size = 0;
    for (char c : value) {
        lower[size] = AsciiLower(c);
        size += IsBlank(c) ? 0 : 1;
    }
    lower.resize(size);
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

std::uint8_t FlagsOf(std::uint32_t name) {
    switch (name) {
        case Hash("article"):
        case Hash("main"):
            return kArticle;
        case Hash("nav"):
        case Hash("aside"):
        case Hash("footer"):
        case Hash("form"):
        case Hash("select"):
        case Hash("fieldset"):
        case Hash("dialog"):
        case Hash("figcaption"):
            return kBoiler;
        case Hash("h1"):
            return kHeading | kTopHeading;
        case Hash("h2"):
        case Hash("h3"):
        case Hash("h4"):
        case Hash("h5"):
        case Hash("h6"):
            return kHeading;
        case Hash("p"):
        case Hash("pre"):
        case Hash("td"):
        case Hash("blockquote"):
        case Hash("dd"):
        case Hash("listing"):
            return kParagraph;
        case Hash("ul"):
        case Hash("ol"):
        case Hash("dl"):
        case Hash("menu"):
            return kLinkList;
        default:
            return 0;
    }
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
