#include "convert/text_layout.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "convert/entities.h"
#include "text/ascii.h"
#include "text/byte_scan.h"
#include "text/utf8.h"

namespace lineshift {
namespace {

// Deeper lists are laid out like the deepest one kept.
constexpr size_t kListLimit = 256;

// The marks of list items, by the depth of their list, as a text browser draws them.
constexpr std::string_view kBullets[] = {"\xE2\x80\xA2 ", "\xE2\x96\xA1 ", "\xE2\x98\x86 ",
                                         "\xE2\x97\x8B ", "\xE2\x96\xA0 ", "\xE2\x98\x85 ",
                                         "\xE2\x97\x8E "};
constexpr std::string_view kRule = "----------";

// Elements that may stand in the head without ending it.
bool StaysInHead(TagKind kind) {
    return kind == TagKind::HeadOnly || kind == TagKind::Title || kind == TagKind::Hidden ||
           kind == TagKind::Template || kind == TagKind::Head;
}

// An element that nests (a template, svg or math) opens one more level, its end tag closes
// one if any is open.
void Nest(int& depth, bool start) {
    if (start) {
        ++depth;
    } else if (depth > 0) {
        --depth;
    }
}

using Blanks = ByteSet<' ', '\t', '\n', '\f', '\r'>;

// The first byte of [p, end) that is not a blank, or `end`; 64 bytes at a time in the
// width of Scan, the rest in one partial step.
template <class Scan>
__attribute__((always_inline)) inline const char* SkipBlanks(const char* p, const char* end) {
    for (; end - p >= 64; p += 64) {
        const std::uint64_t other = ~Scan::template Match<Blanks>(p)[0];
        if (other) return p + __builtin_ctzll(other);
    }
    if (p == end) return p;
    const std::uint64_t blanks = MatchPart<Scan, Blanks>(p, static_cast<size_t>(end - p))[0];
    // The bits past the text are clear, so this stops at `end` at the latest.
    return p + __builtin_ctzll(~blanks);
}

// Where the words from `p` (not a blank) end: at the first blank that is not a single space
// between two words, or at `end`.
template <class Scan>
__attribute__((always_inline)) inline const char* WordsEnd(const char* p, const char* end) {
    for (; end - p >= 64; p += 64) {
        const auto [blanks, spaces] = Scan::template Match<Blanks, ByteSet<' '>>(p);
        // Whether the byte behind each is a blank; behind the last of the text there is none,
        // which ends the words as a blank does.
        const bool last = end - p == 64 || IsAsciiWhitespace(p[64]);
        const std::uint64_t blankBehind = (blanks >> 1) | (std::uint64_t{last} << 63);
        const std::uint64_t stops = blanks & ~(spaces & ~blankBehind);
        if (stops) return p + __builtin_ctzll(stops);
    }
    if (p == end) return p;
    const auto n = static_cast<unsigned>(end - p);
    const auto [blanks, spaces] = MatchPart<Scan, Blanks, ByteSet<' '>>(p, n);
    const std::uint64_t blankBehind = (blanks >> 1) | (std::uint64_t{1} << (n - 1));
    const std::uint64_t stops = (blanks & ~(spaces & ~blankBehind)) | (std::uint64_t{1} << n);
    return p + __builtin_ctzll(stops);
}

// The first line break (CR or LF) of [p, end), or `end`; 64 bytes at a time in the width of
// Scan, the rest in one partial step.
template <class Scan>
__attribute__((always_inline)) inline const char* FindBreak(const char* p, const char* end) {
    using Breaks = ByteSet<'\n', '\r'>;
    for (; end - p >= 64; p += 64) {
        if (const std::uint64_t hit = Scan::template Match<Breaks>(p)[0]) {
            return p + __builtin_ctzll(hit);
        }
    }
    if (p == end) return p;
    const std::uint64_t hit = MatchPart<Scan, Breaks>(p, static_cast<size_t>(end - p))[0];
    return hit ? p + __builtin_ctzll(hit) : end;
}

// The buffers of a layout that ended, kept for the next one on the same thread: a worker
// lays its files out one after another, and each layout would otherwise grow its own from
// nothing. A buffer grown past kKeptBytes by a long line is let go.
struct SpareBuffers {
    OutputBuffer line;
    std::string decoded;
    std::vector<int> lists;
};
thread_local SpareBuffers t_spare;
constexpr size_t kKeptBytes = 1 << 20;

}  // namespace

TextLayout::TextLayout(OutputBuffer& out, bool decodeEntities, Drain drain)
    : m_out(out), m_decodeEntities(decodeEntities), m_drain(std::move(drain)) {
    std::swap(m_line, t_spare.line);
    m_line.clear();
    m_decoded.swap(t_spare.decoded);
    m_lists.swap(t_spare.lists);
    m_lists.clear();
}

TextLayout::~TextLayout() {
    m_line.clear();
    m_line.Trim(kKeptBytes);
    std::swap(m_line, t_spare.line);
    if (m_decoded.capacity() > kKeptBytes) std::string().swap(m_decoded);
    m_decoded.swap(t_spare.decoded);
    m_lists.swap(t_spare.lists);
}

bool TextLayout::WantsAttributes(std::string_view name) {
    if (name != "img" && name != "input") return false;
    // Cleared in place, keeping the strings' memory.
    m_attributes.alt.clear();
    m_attributes.hasSource = false;
    m_attributes.type.clear();
    m_attributes.value.clear();
    m_attributes.checked = false;
    return true;
}

void TextLayout::Attribute(std::string_view name, std::string_view value) {
    if (m_utf8 && value.size() >= HtmlTokenizer::kValueLimit) {
        // The cut may have fallen inside a character: what it left of one goes. (Decoded text
        // is valid UTF-8 otherwise.)
        const Utf8Prefix whole = ValidUtf8Prefix(value);
        if (whole.valid + whole.cut == value.size()) value = value.substr(0, whole.valid);
    }
    if (name == "alt") m_attributes.alt = value;
    if (name == "src") m_attributes.hasSource = true;
    if (name == "type") {
        m_attributes.type = value;
        for (char& c : m_attributes.type) c = AsciiLower(c);
    }
    if (name == "value") m_attributes.value = value;
    if (name == "checked") m_attributes.checked = true;
}

AfterTag TextLayout::Tag(const TagToken& tag) {
    return LayOutTag(tag, KindOf(tag.name));
}

AfterTag TextLayout::Tag(const TagToken& tag, TagKind kind) {
    return LayOutTag(tag, kind);
}

// Built into both Tag above: the tokenizer's calls go through one function, not two.
inline AfterTag TextLayout::LayOutTag(const TagToken& tag, TagKind kind) {
    // Dropped raw text ends at its end tag, the only tag read inside it.
    m_rawDrop = false;
    const bool start = !tag.end;
    if (start && m_inHead && !StaysInHead(kind)) m_inHead = false;
    switch (kind) {
        case TagKind::Textarea:
        case TagKind::Xmp:
            return ShownAsWritten(start);
        case TagKind::Title:
            return Title(start);
        case TagKind::Hidden:
            m_rawDrop = start;
            return start ? AfterTag::RawText : AfterTag::Data;
        case TagKind::Plaintext:
            return Plaintext(start);
        case TagKind::Head:
            m_inHead = start;
            break;
        case TagKind::Template:
            Nest(m_templateDepth, start);
            break;
        case TagKind::Foreign:
            if (!(start && tag.selfClosing)) Nest(m_foreignDepth, start);
            break;
        case TagKind::Image:
        case TagKind::Input:
        case TagKind::Superscript:
        case TagKind::Subscript:
            ShowInline(kind, tag);
            break;
        default:
            LayOutBlock(kind, start);
            break;
    }
    return AfterTag::Data;
}

// The elements that break lines, and the inline ones that show nothing.
void TextLayout::LayOutBlock(TagKind kind, bool start) {
    switch (kind) {
        case TagKind::Body:
            m_inHead = false;
            BreakLine();
            return;
        case TagKind::Block:
        case TagKind::Break:
            BreakLine();
            return;
        case TagKind::Rule:
            Rule();
            return;
        case TagKind::Item:
            Item(start);
            return;
        case TagKind::UnorderedList:
        case TagKind::OrderedList:
            List(kind == TagKind::OrderedList, start);
            return;
        case TagKind::Cell:
            if (start) Cell();
            return;
        case TagKind::Pre:
            Pre(start);
            return;
        default:
            return;
    }
}

// The elements that show text of their own.
void TextLayout::ShowInline(TagKind kind, const TagToken& tag) {
    const bool start = !tag.end;
    if (kind == TagKind::Image) {
        // An image shows its alternative text, as a text browser shows it.
        if (start && tag.attributes && m_attributes.hasSource && !m_attributes.alt.empty()) {
            Text(m_attributes.alt);
        }
    } else if (kind == TagKind::Input) {
        if (start && tag.attributes) ShowInput();
        if (start && !tag.attributes) Text("[ ]");
    } else if (kind == TagKind::Superscript) {
        if (start) Text("^");
    } else if (kind == TagKind::Subscript) {
        Text(start ? "[" : "]");
    }
}

// textarea and xmp: raw text kept as written.
AfterTag TextLayout::ShownAsWritten(bool start) {
    BreakLine();
    Nest(m_preDepth, start);
    m_lastCr = false;
    return start ? AfterTag::RawText : AfterTag::Data;
}

// The title is the head's one text shown; inside svg or math a title is an element like any.
AfterTag TextLayout::Title(bool start) {
    if (m_foreignDepth > 0) return AfterTag::Data;
    BreakLine();
    m_inTitle = start;
    return start ? AfterTag::RawText : AfterTag::Data;
}

AfterTag TextLayout::Plaintext(bool start) {
    if (!start) return AfterTag::Data;
    BreakLine();
    ++m_preDepth;
    return AfterTag::Plaintext;
}

void TextLayout::Rule() {
    BreakLine();
    if (!Suppressed()) {
        m_line.Append(kRule);
        BreakLine();
    }
}

void TextLayout::Item(bool start) {
    EndItem();
    m_line.clear();
    m_prefixLength = 0;
    m_space = false;
    if (!start || Suppressed()) return;
    if (!m_lists.empty() && m_lists.back() > 0) {
        m_line.Append(std::to_string(m_lists.back()++));
        m_line.Append(". ");
    } else {
        const size_t depth = m_lists.empty() ? 0 : m_lists.size() - 1;
        m_line.Append(kBullets[depth % std::size(kBullets)]);
    }
    m_prefixLength = m_line.size();
}

void TextLayout::List(bool ordered, bool start) {
    EndItem();
    if (start) {
        if (m_lists.size() < kListLimit) m_lists.push_back(ordered ? 1 : 0);
    } else if (!m_lists.empty()) {
        m_lists.pop_back();
    }
}

// A table cell starts after a tab, unless the line is empty or has one at its end.
void TextLayout::Cell() {
    if (!LineHasText() || m_line.view().back() == '\t') return;
    while (LineHasText() && m_line.view().back() == ' ') m_line.DropBack(1);
    m_line.Append("\t");
    m_space = false;
}

void TextLayout::Pre(bool start) {
    BreakLine();
    Nest(m_preDepth, start);
    m_lastCr = false;
}

// A form field shows as a text browser draws it: "[value]" for a text field or a button,
// "[ ]" or "[*]" for a check box, "( )" or "(*)" for a radio button; a hidden one not at all.
void TextLayout::ShowInput() {
    const std::string_view type = m_attributes.type;
    const std::string& value = m_attributes.value;
    if (type == "hidden" || type == "image" || type == "file") return;
    std::string shown;
    if (type == "checkbox") {
        shown = m_attributes.checked ? "[*]" : "[ ]";
    } else if (type == "radio") {
        shown = m_attributes.checked ? "(*)" : "( )";
    } else if (type == "submit" || type == "reset" || type == "button") {
        const std::string_view label = type == "reset" ? "Reset" : type == "submit" ? "Submit" : "";
        shown = "[" + (value.empty() ? std::string(label) : value) + "]";
    } else {
        shown = "[" + (type == "password" ? std::string(value.size(), '*') : value) + " ]";
    }
    Text(shown);
}

void TextLayout::Text(std::string_view text) {
    if (text.empty() || Suppressed()) return;
    if (m_preDepth > 0) {
        PreText(text);
        return;
    }
    // Two texts in five are blanks alone, and most others start with a line break and an
    // indent: up to 16 blanks are passed over here, in one step, before the line makes room;
    // the rest of a longer run is skipped 64 bytes at a time.
    if (const size_t lead = LeadingOf16<Blanks>(text.data(), text.size()); lead > 0) {
        m_space = true;
        text.remove_prefix(lead);
        if (text.empty()) return;
    }
    // The words go straight into the line, which has room for the whole text and a space.
    const bool hadText = LineHasText();
    const char last = hadText ? m_line.view().back() : '\0';
    char* const start = m_line.Reserve(text.size() + 1);
    char* out = start;
    WithWidth(
        ChosenWidth(), [&](auto tag) __attribute__((always_inline)) {
            using Scan = typename decltype(tag)::Scan;
            const char* p = text.data();
            const char* const end = p + text.size();
            while (p < end) {
                if (IsAsciiWhitespace(*p)) {
                    m_space = true;
                    p = SkipBlanks<Scan>(p + 1, end);
                    if (p == end) break;
                }
                // Words apart by single spaces need no collapsing: they are copied in one piece.
                const char* word = p;
                p = WordsEnd<Scan>(p, end);
                // A run of words ends in a byte that is no blank, so the line before each but
                // the first written here ends in one too.
                if (m_space && (out != start || (hadText && last != ' ' && last != '\t'))) {
                    *out++ = ' ';
                }
                m_space = false;
                CopyShort<Scan>(out, word, static_cast<size_t>(p - word));
                out += p - word;
            }
        });
    m_line.SetEnd(out);
}

// Preformatted text keeps its blanks; its line breaks (CR LF, CR or LF) end lines.
void TextLayout::PreText(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    WithWidth(
        ChosenWidth(), [&](auto tag) __attribute__((always_inline)) {
            using Scan = typename decltype(tag)::Scan;
            while (p < end) {
                if (m_lastCr && *p == '\n') {
                    m_lastCr = false;
                    ++p;
                    continue;
                }
                m_lastCr = false;
                const char* stop = FindBreak<Scan>(p, end);
                const auto length = static_cast<size_t>(stop - p);
                char* const room = m_line.Reserve(length);
                CopyShort<Scan>(room, p, length);
                m_line.SetEnd(room + length);
                if (stop == end) return;
                m_lastCr = *stop == '\r';
                WriteLine();
                p = stop + 1;
            }
        });
}

// An item that ends with nothing in it still shows its mark.
void TextLayout::EndItem() {
    if (m_prefixLength > 0 && !LineHasText()) {
        WriteLine();
    } else {
        BreakLine();
    }
}

void TextLayout::BreakLine() {
    if (!LineHasText()) return;
    WriteLine();
}

// A line is written as it is read, a piece at a time, so that a long one is held once (in
// m_line) and not again decoded or in the output.
void TextLayout::WriteLine() {
    const std::string_view line = m_line.view();
    // A decoded "&nbsp;" may leave blanks at either end.
    m_trimmed = m_preDepth == 0;
    m_written = false;
    m_heldSpaces = 0;
    if (m_decodeEntities && line.find('&') != std::string_view::npos) {
        for (size_t pos = 0; pos < line.size();) {
            m_decoded.clear();
            pos = AppendDecodedEntitiesPart(line, pos, kDrainBytes, m_decoded);
            WritePiece(m_decoded);
        }
    } else {
        WritePiece(line);
    }
    if (m_written) Emit("\r\n");
    m_line.clear();
    m_prefixLength = 0;
    m_space = false;
}

void TextLayout::WritePiece(std::string_view piece) {
    if (m_trimmed) {
        if (!m_written) {
            const size_t first = piece.find_first_not_of(' ');
            piece.remove_prefix(first == std::string_view::npos ? piece.size() : first);
        }
        const size_t last = piece.find_last_not_of(' ');
        if (last == std::string_view::npos) {
            m_heldSpaces += piece.size();
            return;
        }
        if (m_heldSpaces > 0) WriteSpaces(m_heldSpaces);
        m_heldSpaces = piece.size() - last - 1;
        piece.remove_suffix(m_heldSpaces);
    }
    if (piece.empty()) return;
    Emit(piece);
    m_written = true;
}

void TextLayout::WriteSpaces(size_t count) {
    static constexpr std::string_view kSpaces =
        "                                                                ";
    for (; count > kSpaces.size(); count -= kSpaces.size()) Emit(kSpaces);
    Emit(kSpaces.substr(0, count));
}

void TextLayout::Emit(std::string_view bytes) {
    if (!m_drain) {
        m_out.Append(bytes);
        return;
    }
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kDrainBytes);
        m_out.Append(piece);
        bytes.remove_prefix(piece.size());
        if (m_out.size() >= kDrainBytes) m_drain();
    }
}

}  // namespace lineshift
