#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/block_names.h"
#include "convert/html_tokenizer.h"
#include "convert/output.h"
#include "convert/tag_kinds.h"
#include "convert/text_layout.h"

namespace lineshift {

// Finds the main content of a page, the article a reader came for, and writes it as the
// text layout writes a page (see LayoutReader): the article's title on the first line, then
// the lines of its blocks in order. Menus, headers, footers, sidebars, comment threads, share
// buttons and lists of links around it are left out. A page where no block stands out (a home
// page, a list, a form) gives the whole page's text.
//
// It lays the whole page out as it reads it, noting for each line the block it came from, and
// builds a light tree of the page's blocks (their names, the hints of their class, id and role
// attributes, how much text and how much link text they hold). At the end the blocks are
// scored by their text: paragraphs of some length and with commas give points to the blocks
// around them; link text, and names such as "comment", "sidebar" or "share", take them away;
// "article", "main" and an "articleBody" add. The best block is kept with those of its
// siblings that belong to it, less the boilerplate inside it.
//
// The page is held until its end: its laid-out text and a few bytes for each block.
class MainContent final : public TokenSink {
public:
    MainContent(OutputBuffer& out, bool decodeEntities);
    ~MainContent() override;
    MainContent(const MainContent&) = delete;
    MainContent& operator=(const MainContent&) = delete;

    void Text(std::string_view text) override;
    AfterTag Tag(const TagToken& tag) override;
    bool WantsAttributes(std::string_view name) override;
    void Attribute(std::string_view name, std::string_view value) override;
    void Comment() override { m_layout.Comment(); }
    bool CDataAllowed() const override { return m_layout.CDataAllowed(); }
    void End() override;

    void SetUtf8(bool utf8) { m_layout.SetUtf8(utf8); }
    // Stops looking for the main content: what was laid out so far is written, and the rest
    // of the page is laid out as it comes, as a page too long to be held is.
    void GiveUp();
    bool GaveUp() const { return m_gaveUp; }
    // Told the bytes of the page read so far: where the tree and the lines cost more than the
    // page itself (a page of little but tags, "<li>a" over and over), the page is laid out
    // whole, as it comes, and the tree is let go.
    void KeepWithin(std::uint64_t fed);

    // A page with more blocks than this is given whole: its tree would cost more memory than
    // the page itself.
    static constexpr size_t kBlockLimit = size_t{1} << 22;
    // What the tree may cost beyond the page's bytes: far more than any real page's.
    static constexpr std::uint64_t kTreeSlack = std::uint64_t{8} << 20;

    // Where each block of the page stands, for a test to see how the page was read.
    using NodeIndex = std::uint32_t;
    static constexpr NodeIndex kNone = ~NodeIndex{0};

private:
    struct Node {
        NodeIndex parent = kNone;
        std::uint32_t name = 0;   // a hash of the element's name
        std::uint32_t text = 0;   // characters of text in the block and below it
        std::uint32_t own = 0;    // of those, outside blocks below it
        std::uint32_t links = 0;  // characters of link text in the block and below it
        std::uint32_t commas = 0;
        float score = 0;
        std::int8_t hint = 0;  // what the class, id and role say: below 0 boilerplate
        std::uint8_t flags = 0;
    };
    struct Line {
        std::uint32_t end;  // where the line's CR LF ends in m_page
        NodeIndex owner;
    };
    struct Spare;
    static Spare& SpareBuffers();

    void Open(std::uint32_t name);
    void Close(std::uint32_t name);
    void CloseTop();
    void Count(std::string_view text);
    void FollowHiddenInline(const TagToken& tag, TagKind kind);
    // Notes the lines written since the last look; most tags write nothing.
    void NoteLines() {
        if (m_page.size() != m_scanned) NoteNewLines();
    }
    void NoteNewLines();
    // Writes what was laid out, lets the tree go and lays out the rest as it comes.
    void PassThrough();
    void PassOn();
    void Write(std::string_view text);  // to m_out
    NodeIndex Current() const { return m_open.empty() ? kNone : m_open.back(); }
    static float LinkDensity(std::uint32_t links, std::uint32_t text) {
        return text == 0 ? 0.0f : static_cast<float>(links) / static_cast<float>(text);
    }
    // The owner of the lines of the page's title, which belong to no block.
    static constexpr NodeIndex kTitleOwner = kNone - 1;

    // The choice at the end of the page.
    void Score();
    NodeIndex Best() const;                    // after Score
    std::vector<NodeIndex> TopBlocks() const;  // the five best blocks, best first
    NodeIndex JoinParts(const std::vector<NodeIndex>& top) const;
    NodeIndex WidenToSections(NodeIndex best) const;
    NodeIndex ClimbToParent(NodeIndex best) const;
    bool CommentsAreContent(const std::vector<char>& kept) const;
    bool Contains(NodeIndex outer, NodeIndex inner) const;
    void Keep(NodeIndex best, std::vector<char>& kept) const;
    // With `linksAreContent`, lists and blocks of links are kept too.
    void Prune(std::vector<char>& kept, bool linksAreContent) const;
    // The title line: the article's own heading (`titleLine` is then set to its line, which
    // is not written again), else the page's title without the site's name.
    std::string TitleLine(const std::vector<char>& kept, size_t firstKept, size_t& titleLine) const;
    void WriteWhole();
    // The article's lines, in main_article.cpp.
    void WriteArticle(const std::vector<char>& kept, size_t firstKept);

    // The lines of the laid-out page: where one starts, its length without its CR LF,
    // whether its block is kept.
    size_t LineStart(size_t i) const;
    size_t LineLength(size_t i) const;
    bool LineKept(size_t i, const std::vector<char>& kept) const;
    size_t LastLine(const std::vector<char>& kept, size_t firstKept) const;
    // Where the article's running text starts: its first line and its second.
    struct TextStart {
        size_t first = 0;
        size_t second = 0;
    };
    bool Written(size_t i, const TextStart& text, const std::vector<char>& kept) const;
    bool Standfirst(size_t i, size_t from, size_t firstKept) const;

    // A line at least this long is running text; after the last one, only lines this long
    // are more than the article's furniture.
    static constexpr size_t kRunningText = 80;
    static constexpr size_t kFurniture = 40;

    OutputBuffer& m_out;
    OutputBuffer m_page;  // the whole page laid out
    TextLayout m_layout;
    bool m_layoutWantsAttributes = false;
    TagKind m_startKind = TagKind::Inline;  // of the start tag whose attributes are read
    bool m_startBlock = false;              // whether that tag's element is a block of the tree
    bool m_startKindKnown = false;
    bool m_blockAttributes = false;   // the tag being read is a block's
    bool m_inlineAttributes = false;  // the tag being read is an inline element's
    std::vector<Node> m_nodes;
    std::vector<NodeIndex> m_open;
    std::vector<Line> m_lines;
    size_t m_scanned = 0;                        // the bytes of m_page NoteLines has looked at
    std::vector<std::uint32_t> m_paragraphText;  // running text below each block
    NodeIndex m_lineOwner = kNone;  // the block where the text of the line being built began
    NodeIndex m_lineCell = kNone;   // the table cell it began in, when it is given to the row
    size_t m_lineCellDepth = 0;     // the blocks open then
    bool m_lineEmpty = true;        // nothing written yet on m_out's last line
    bool m_tooLarge = false;
    bool m_gaveUp = false;   // the page was longer than the limit
    bool m_passing = false;  // laid out as it comes, no tree

    // The tag being read.
    std::int8_t m_hint = 0;
    std::uint8_t m_tagFlags = 0;

    // Where the text stands.
    bool m_inLink = false;
    bool m_rawDrop = false;
    bool m_inTitle = false;
    bool m_noscript = false;
    // The hidden inline element being read: its name, how deep in elements of that name the
    // text stands, and how many blocks were open at its start.
    std::string m_hiddenName;
    int m_hiddenDepth = 0;
    size_t m_hiddenOpen = 0;
    std::string m_title;  // the page's <title>
};

// The language the page says it is in: the lang attribute of its <html> element, looked for
// in `head` (the page's first bytes); empty when it has none.
std::string PageLanguage(std::string_view head);

}  // namespace lineshift
