#include "convert/main_content.h"

#include <algorithm>
#include <string>

#include "convert/block_names.h"
#include "convert/tag_kinds.h"
#include "convert/text_count.h"

namespace lineshift {
namespace {

using blocks::BaseScore;
using blocks::FlagsOf;
using blocks::FlagsOfAttribute;
using blocks::Hash;
using blocks::IsBlock;
using blocks::IsHideableInline;
using blocks::kArticle;
using blocks::kBoiler;
using blocks::kElsewhere;
using blocks::kHeading;
using blocks::kHidden;
using blocks::kLinkList;
using blocks::kNotes;
using blocks::kParagraph;

// The owner of lines that a browser that runs scripts does not show (noscript).
constexpr MainContent::NodeIndex kNotShown = MainContent::kNone - 2;

}  // namespace

// The buffers of a page that ended, kept for the next page on the same thread, as the layout
// keeps its own: the laid-out page, the tree and the lines would otherwise grow from nothing on
// every page, copied at each doubling. A buffer grown past kKeptBytes is let go.
struct MainContent::Spare {
    OutputBuffer page;
    std::vector<Node> nodes;
    std::vector<NodeIndex> open;
    std::vector<Line> lines;
    std::vector<std::uint32_t> paragraphText;
};

namespace {

constexpr size_t kKeptBytes = 1 << 20;

// Empties `v`, and lets its memory go when it is more than kKeptBytes.
template <class T>
void Empty(std::vector<T>& v) {
    if (v.capacity() * sizeof(T) > kKeptBytes) {
        std::vector<T>().swap(v);
    } else {
        v.clear();
    }
}

}  // namespace

MainContent::Spare& MainContent::SpareBuffers() {
    thread_local Spare spare;
    return spare;
}

MainContent::MainContent(OutputBuffer& out, bool decodeEntities)
    : m_out(out), m_layout(m_page, decodeEntities) {
    // Emptied by the page before.
    Spare& spare = SpareBuffers();
    std::swap(m_page, spare.page);
    m_nodes.swap(spare.nodes);
    m_open.swap(spare.open);
    m_lines.swap(spare.lines);
    m_paragraphText.swap(spare.paragraphText);
}

MainContent::~MainContent() {
    Spare& spare = SpareBuffers();
    m_page.clear();
    m_page.Trim(kKeptBytes);
    std::swap(m_page, spare.page);
    Empty(m_nodes);
    Empty(m_open);
    Empty(m_lines);
    Empty(m_paragraphText);
    m_nodes.swap(spare.nodes);
    m_open.swap(spare.open);
    m_lines.swap(spare.lines);
    m_paragraphText.swap(spare.paragraphText);
}

bool MainContent::WantsAttributes(std::string_view name) {
    m_layoutWantsAttributes = m_layout.WantsAttributes(name);
    m_hint = 0;
    m_tagFlags = 0;
    // Only blocks are told apart by their attributes: the inline elements' are left unread,
    // and so are the body's, whose class names speak of the whole page.
    const TagKind kind = KindOf(name);
    // The tag these attributes belong to comes next: its kind is looked up once.
    m_startKind = kind;
    m_startBlock = IsBlock(kind, name);
    m_startKindKnown = true;
    m_blockAttributes = !m_passing && name != "body" && m_startBlock;
    // Of an inline element, only whether it is hidden; links, the most of them and the
    // longest in attributes, are left unread.
    m_inlineAttributes = !m_passing && m_hiddenDepth == 0 && name != "a" && IsHideableInline(kind);
    return m_layoutWantsAttributes || m_blockAttributes || m_inlineAttributes;
}

void MainContent::Attribute(std::string_view name, std::string_view value) {
    if (m_layoutWantsAttributes) m_layout.Attribute(name, value);
    if (m_inlineAttributes) {
        m_tagFlags |= FlagsOfAttribute(name, value) & kHidden;
        return;
    }
    if (!m_blockAttributes) return;
    if (name == "class" || name == "id") {
        // Read afresh each time: the automaton costs less than remembering the names would.
        const blocks::NameHint names = blocks::HintOf(value);
        const int hint = names.hint;
        m_tagFlags |= names.flags;
        // Only the names of comments make comments of a block: the sum of two others stops
        // short of them.
        m_hint = static_cast<std::int8_t>(
            m_hint <= -100 || hint <= -100 ? -100 : std::clamp(m_hint + hint, -99, 100));
    } else {
        m_tagFlags |= FlagsOfAttribute(name, value);
    }
}

void MainContent::GiveUp() {
    if (m_gaveUp) return;
    m_gaveUp = true;
    PassThrough();
}

void MainContent::KeepWithin(std::uint64_t fed) {
    if (m_passing) return;
    const std::uint64_t tree = m_nodes.size() * sizeof(Node) + m_lines.size() * sizeof(Line) +
                               m_open.size() * sizeof(NodeIndex);
    if (tree > fed + kTreeSlack) PassThrough();
}

void MainContent::PassThrough() {
    m_passing = true;
    m_scanned = 0;
    Write(m_page.view());
    m_page.clear();
    std::vector<Node>().swap(m_nodes);
    std::vector<NodeIndex>().swap(m_open);
    std::vector<Line>().swap(m_lines);
}

// Soft hyphens (U+00AD) are where a word may break, not part of it: a reader sees none, and
// a search for the word would miss it. A line of nothing else is no line.
void MainContent::Write(std::string_view text) {
    constexpr std::string_view kSoftHyphen = "\xC2\xAD";
    while (!text.empty()) {
        const size_t end = text.find("\r\n");
        std::string_view line = text.substr(0, end);
        for (size_t at = line.find(kSoftHyphen); at != std::string_view::npos;
             at = line.find(kSoftHyphen)) {
            if (at > 0) m_lineEmpty = false;
            m_out.Append(line.substr(0, at));
            line.remove_prefix(at + kSoftHyphen.size());
        }
        if (!line.empty()) m_lineEmpty = false;
        m_out.Append(line);
        if (end == std::string_view::npos) break;
        if (!m_lineEmpty) m_out.Append("\r\n");
        m_lineEmpty = true;
        text.remove_prefix(end + 2);
    }
}

void MainContent::PassOn() {
    Write(m_page.view());
    m_page.clear();
}

void MainContent::Text(std::string_view text) {
    if (m_passing) {
        m_layout.Text(text);
        return PassOn();
    }
    // What a hidden inline element holds is never shown.
    if (m_hiddenDepth > 0) return;
    if (m_inTitle) {
        m_lineOwner = kTitleOwner;
    } else if (m_noscript) {
        m_lineOwner = kNotShown;
    } else if (!m_rawDrop) {
        Count(text);
    }
    m_layout.Text(text);
    NoteLines();
}

AfterTag MainContent::Tag(const TagToken& tag) {
    const bool known = !tag.end && m_startKindKnown;
    const TagKind kind = known ? m_startKind : KindOf(tag.name);
    m_startKindKnown = false;
    if (m_passing) {
        const AfterTag after = m_layout.Tag(tag, kind);
        PassOn();
        return after;
    }
    const bool start = !tag.end;
    // Raw text ends at its end tag, the only tag read inside it.
    m_rawDrop = kind == TagKind::Hidden && start;
    // Inside svg or math a title is an element like any, as the layout has it.
    if (kind == TagKind::Title && !m_layout.CDataAllowed()) m_inTitle = start;
    if (tag.name == "noscript") m_noscript = start;
    // Links do not nest: a link opened while another is open ends that one, as browsers have
    // it, so a link left unclosed is not counted twice till the end of the page.
    if (tag.name == "a") m_inLink = start;
    // An image's alternative text describes a picture: it is no part of the article's text
    // (a photo's description, an icon's name, a formula's source beside its markup).
    if (kind == TagKind::Image) m_layout.Attribute("alt", {});
    const AfterTag after = m_layout.Tag(tag, kind);
    NoteLines();
    if (!m_tooLarge && (known ? m_startBlock : IsBlock(kind, tag.name))) {
        if (start) {
            Open(Hash(tag.name));
        } else {
            Close(Hash(tag.name));
        }
    }
    // Most tags neither are hidden nor stand in a hidden element.
    if (m_hiddenDepth > 0 || (m_tagFlags & kHidden)) FollowHiddenInline(tag, kind);
    // Attributes belong to the tag they came with.
    m_hint = 0;
    m_tagFlags = 0;
    return after;
}

// A hidden inline element hides what it holds until its own end tag, or until a block around
// it ends.
void MainContent::FollowHiddenInline(const TagToken& tag, TagKind kind) {
    if (m_hiddenDepth == 0) {
        if (!tag.end && !tag.selfClosing && IsHideableInline(kind)) {
            m_hiddenName.assign(tag.name);
            m_hiddenDepth = 1;
            m_hiddenOpen = m_open.size();
        }
        return;
    }
    if (m_open.size() < m_hiddenOpen) {
        m_hiddenDepth = 0;
    } else if (tag.name == m_hiddenName) {
        m_hiddenDepth += tag.end ? -1 : 1;
    }
}

void MainContent::Count(std::string_view text) {
    const TextCount count = CountText(text);
    const std::uint32_t chars = count.chars;
    const std::uint32_t commas = count.commas;
    if (chars == 0) return;
    const NodeIndex at = Current();
    if (m_lineOwner == kNone) m_lineOwner = at;
    if (at == kNone) return;
    // A table's row is one line: it belongs to the row, not to the cell it starts in, which
    // may be no more than a link.
    if (m_lineOwner == at && (m_nodes[at].name == Hash("td") || m_nodes[at].name == Hash("th")) &&
        m_nodes[at].parent != kNone && m_nodes[m_nodes[at].parent].name == Hash("tr")) {
        m_lineOwner = m_nodes[at].parent;
        m_lineCell = at;
        m_lineCellDepth = m_open.size();
    }
    Node& node = m_nodes[at];
    node.own += chars;
    node.text += chars;
    node.commas += commas;
    if (m_inLink) node.links += chars;
}

void MainContent::NoteNewLines() {
    const std::string_view page = m_page.view();
    // Only the bytes written since the last look are searched, the byte before them too, for
    // a CR LF that they split.
    size_t from = m_lines.empty() ? 0 : m_lines.back().end;
    from = std::max(from, m_scanned > 0 ? m_scanned - 1 : 0);
    m_scanned = page.size();
    bool wrote = false;
    // A line that ends in the cell it began in is the cell's: a cell of several lines (a
    // layout table's column of links) is a block of its own.
    const bool inCell = m_lineCell != kNone && m_open.size() >= m_lineCellDepth &&
                        m_open[m_lineCellDepth - 1] == m_lineCell;
    while (from < page.size()) {
        const size_t cr = page.find("\r\n", from);
        if (cr == std::string_view::npos) break;
        const NodeIndex owner = inCell                 ? m_lineCell
                                : m_lineOwner != kNone ? m_lineOwner
                                                       : Current();
        m_lines.push_back({static_cast<std::uint32_t>(cr + 2), owner});
        from = cr + 2;
        wrote = true;
    }
    if (wrote) {
        m_lineOwner = kNone;
        m_lineCell = kNone;
    }
}

void MainContent::Open(std::uint32_t name) {
    // The ends a browser implies: a block ends an open paragraph; an item, a cell or a row
    // ends the one before it.
    if (!m_open.empty()) {
        const std::uint32_t top = m_nodes[m_open.back()].name;
        if (top == Hash("p") || (name == top && (name == Hash("li") || name == Hash("dd") ||
                                                 name == Hash("dt") || name == Hash("tr")))) {
            CloseTop();
        } else if ((name == Hash("td") || name == Hash("th") || name == Hash("tr")) &&
                   (top == Hash("td") || top == Hash("th"))) {
            CloseTop();
            if (name == Hash("tr") && !m_open.empty() && m_nodes[m_open.back()].name == name) {
                CloseTop();
            }
        }
    }
    if (m_nodes.size() >= kBlockLimit) {
        m_tooLarge = true;
        return;
    }
    Node node;
    node.parent = Current();
    node.name = name;
    node.hint = m_hint;
    node.flags = static_cast<std::uint8_t>(m_tagFlags | FlagsOf(name));
    m_nodes.push_back(node);
    m_open.push_back(static_cast<NodeIndex>(m_nodes.size() - 1));
}

void MainContent::Close(std::uint32_t name) {
    // The body and the page end with the page.
    if (name == Hash("body")) return;
    constexpr size_t kSearched = 64;
    const size_t depth = m_open.size();
    for (size_t i = 0; i < std::min(depth, kSearched); ++i) {
        if (m_nodes[m_open[depth - 1 - i]].name == name) {
            for (size_t j = 0; j <= i; ++j) CloseTop();
            return;
        }
    }
}

void MainContent::CloseTop() {
    const Node& node = m_nodes[m_open.back()];
    m_open.pop_back();
    if (node.parent == kNone) return;
    Node& parent = m_nodes[node.parent];
    parent.text += node.text;
    parent.links += node.links;
    parent.commas += node.commas;
}

void MainContent::Score() {
    auto give = [&](NodeIndex at, float points) {
        Node& node = m_nodes[at];
        if (node.score == 0) node.score = BaseScore(node.name) + static_cast<float>(node.hint);
        if (node.flags & kArticle) node.score += 25;
        node.score += points;
    };
    // The running text below each block: paragraphs of some length that are not links.
    m_paragraphText.assign(m_nodes.size(), 0);
    for (NodeIndex i = static_cast<NodeIndex>(m_nodes.size()); i-- > 0;) {
        const Node& node = m_nodes[i];
        if (node.own >= 25 && !(node.flags & (kHidden | kHeading)) &&
            LinkDensity(node.links, node.text) < 0.3f) {
            m_paragraphText[i] += node.own;
        }
        if (node.parent != kNone && !(node.flags & kHidden)) {
            m_paragraphText[node.parent] += m_paragraphText[i];
        }
    }
    for (const Node& node : m_nodes) {
        if (node.own < 25 || (node.flags & (kHidden | kHeading))) continue;
        const float points = 1.0f + static_cast<float>(std::min<std::uint32_t>(node.commas, 20)) +
                             static_cast<float>(std::min<std::uint32_t>(node.own / 100, 3));
        NodeIndex up = node.parent;
        for (int level = 0; level < 3 && up != kNone; ++level, up = m_nodes[up].parent) {
            give(up, level == 0 ? points : points / (2.0f * static_cast<float>(level)));
        }
    }
    for (Node& node : m_nodes) {
        if (node.score != 0) node.score *= 1.0f - LinkDensity(node.links, node.text);
    }
}

bool MainContent::Contains(NodeIndex outer, NodeIndex inner) const {
    for (NodeIndex at = inner; at != kNone; at = m_nodes[at].parent) {
        if (at == outer) return true;
    }
    return false;
}

std::vector<MainContent::NodeIndex> MainContent::TopBlocks() const {
    constexpr size_t kTop = 5;
    std::vector<NodeIndex> top;
    // Nothing inside a gallery, a player, other stories, a cookie notice or a list of sources
    // is the article; but a block of those names that holds most of the page is a wrapper, or
    // one left open.
    // A parent comes before its children.
    std::uint64_t pageText = 0;
    for (const Node& node : m_nodes) {
        if (node.parent == kNone) pageText += node.text;
    }
    std::vector<char> elsewhere(m_nodes.size(), 0);
    for (NodeIndex i = 0; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        const bool named =
            ((node.hint <= kElsewhere && node.hint > -100) || (node.flags & kNotes)) &&
            node.text * 2 < pageText;
        elsewhere[i] = named || (node.parent != kNone && elsewhere[node.parent]) ? 1 : 0;
        if (node.score <= 0 || elsewhere[i] || (node.flags & (kHidden | kBoiler))) continue;
        auto at = std::find_if(top.begin(), top.end(),
                               [&](NodeIndex t) { return node.score > m_nodes[t].score; });
        if (at == top.end() && top.size() >= kTop) continue;
        top.insert(at, i);
        if (top.size() > kTop) top.pop_back();
    }
    return top;
}

// An article cut into parts scores each part apart: when the blocks that come close to the
// best lie in one block with it, that one is the article.
MainContent::NodeIndex MainContent::JoinParts(const std::vector<NodeIndex>& top) const {
    const NodeIndex best = top.front();
    std::vector<NodeIndex> close;
    for (size_t i = 1; i < top.size(); ++i) {
        // A block around the best, or inside it, is no other part.
        if (Contains(top[i], best) || Contains(best, top[i])) continue;
        if (m_nodes[top[i]].score >= m_nodes[best].score * 0.5f) close.push_back(top[i]);
    }
    if (close.size() < 2) return best;
    // How many of the close blocks each block holds: a walk up from each, not from each
    // block above the best, which on a deep page would cost the depth's square.
    std::vector<std::uint8_t> inside(m_nodes.size(), 0);
    for (const NodeIndex c : close) {
        for (NodeIndex at = c; at != kNone; at = m_nodes[at].parent) ++inside[at];
    }
    for (NodeIndex up = m_nodes[best].parent; up != kNone; up = m_nodes[up].parent) {
        if (inside[up] >= 2) return up;
    }
    return best;
}

// An article in sections: a block around the best that holds much more running text, and
// little link text, holds the whole article.
MainContent::NodeIndex MainContent::WidenToSections(NodeIndex best) const {
    for (NodeIndex up = m_nodes[best].parent; up != kNone; up = m_nodes[up].parent) {
        const Node& parent = m_nodes[up];
        if (parent.flags & (kHidden | kBoiler)) break;
        const bool more = m_paragraphText[up] >= m_paragraphText[best] + m_paragraphText[best] / 2;
        if (more && LinkDensity(parent.links, parent.text) < 0.25f) {
            best = up;
        } else if (parent.text != m_nodes[best].text) {
            break;
        }
    }
    return best;
}

// A parent that scores better than the block holds more of the article; one that holds
// nothing but the block is the same block.
MainContent::NodeIndex MainContent::ClimbToParent(NodeIndex best) const {
    float last = m_nodes[best].score;
    for (NodeIndex up = m_nodes[best].parent; up != kNone; up = m_nodes[up].parent) {
        const Node& parent = m_nodes[up];
        if (parent.flags & (kHidden | kBoiler)) break;
        if (parent.text == m_nodes[best].text) {
            best = up;
            continue;
        }
        if (parent.score == 0) continue;
        if (parent.score < last / 3) break;
        if (parent.score > last) return up;
        last = parent.score;
    }
    return best;
}

MainContent::NodeIndex MainContent::Best() const {
    const std::vector<NodeIndex> top = TopBlocks();
    if (top.empty()) return kNone;
    return ClimbToParent(WidenToSections(JoinParts(top)));
}

void MainContent::Keep(NodeIndex best, std::vector<char>& kept) const {
    kept[best] = 1;
    const NodeIndex parent = m_nodes[best].parent;
    if (parent == kNone) return;
    const float threshold = std::max(10.0f, m_nodes[best].score * 0.1f);
    for (NodeIndex i = parent + 1; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        if (node.parent != parent || i == best || (node.flags & (kHidden | kBoiler))) continue;
        const float density = LinkDensity(node.links, node.text);
        if (node.score >= threshold ||
            ((node.flags & kParagraph) && node.own > 80 && density < 0.25f) ||
            ((node.flags & kParagraph) && node.own > 0 && density == 0 && node.commas > 0)) {
            kept[i] = 1;
        }
    }
}

// Leaves out what stands inside the kept blocks but is no part of an article: hidden blocks,
// navigation, blocks whose class or id names boilerplate, lists that are mostly links.
// Comments under an article go; but where they are most of what was kept, as in a forum's
// thread or a live ticker's commentary, they are what the page is about.
bool MainContent::CommentsAreContent(const std::vector<char>& kept) const {
    std::uint64_t keptText = 0;
    std::uint64_t commentText = 0;
    // Only the outermost comment blocks below the kept ones count. A parent comes before its
    // children, so one pass in order knows of each block whether a kept block stands above
    // it, and whether a comment block does below that one.
    std::vector<char> belowKept(m_nodes.size(), 0);
    std::vector<char> belowComment(m_nodes.size(), 0);
    for (NodeIndex i = 0; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        if (kept[i] == 1) keptText += node.text;
        if (node.parent == kNone) continue;
        const NodeIndex up = node.parent;
        belowKept[i] = kept[up] == 1 || belowKept[up] ? 1 : 0;
        belowComment[i] = kept[up] != 1 && (m_nodes[up].hint <= -100 || belowComment[up]) ? 1 : 0;
        if (node.hint <= -100 && !kept[i] && belowKept[i] && !belowComment[i]) {
            commentText += node.text;
        }
    }
    return commentText * 10 >= keptText * 6;
}

void MainContent::Prune(std::vector<char>& kept, bool linksAreContent) const {
    const bool dropComments = !CommentsAreContent(kept);
    // Of each list, how many items it has and how many of them are links and nothing else.
    std::vector<std::uint32_t> items(m_nodes.size(), 0);
    std::vector<std::uint32_t> linkItems(m_nodes.size(), 0);
    for (const Node& node : m_nodes) {
        if (node.parent == kNone || !(m_nodes[node.parent].flags & kLinkList)) continue;
        ++items[node.parent];
        if (node.text > 0 && LinkDensity(node.links, node.text) >= 0.9f) ++linkItems[node.parent];
    }
    for (NodeIndex i = 0; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        if (node.parent == kNone || kept[i] || !kept[node.parent]) continue;
        const float density = LinkDensity(node.links, node.text);
        const bool comments = node.hint <= -100 && dropComments;
        const bool boiler =
            (node.flags & (kHidden | kBoiler)) || comments ||
            (node.hint < 0 && node.hint > -100 && !(node.flags & (kArticle | kHeading)) &&
             (density > 0.2f || node.text < 300 || node.hint <= kElsewhere)) ||
            (!linksAreContent &&
             (((node.flags & kLinkList) && density > 0.5f && linkItems[i] * 2 >= items[i]) ||
              (!(node.flags & kHeading) && density > 0.6f && node.text < 400 &&
               !(m_nodes[node.parent].flags & kLinkList))));
        kept[i] = boiler ? 0 : 2;
    }
}

void MainContent::WriteWhole() {
    Write(m_page.view());
}

void MainContent::End() {
    m_layout.End();
    if (m_passing) return PassOn();
    NoteLines();
    while (!m_open.empty()) CloseTop();
    if (m_tooLarge || m_nodes.empty() || m_lines.empty()) return WriteWhole();
    Score();
    const NodeIndex best = Best();
    // A page where no block stands out is given whole.
    if (best == kNone || m_nodes[best].text < 200) return WriteWhole();
    std::vector<char> kept(m_nodes.size(), 0);
    Keep(best, kept);
    // A block of little but links (a table of contents, an index) is a page of links, and
    // its links are what it has to say.
    Prune(kept, LinkDensity(m_nodes[best].links, m_nodes[best].text) >= 0.9f);
    size_t firstKept = m_lines.size();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const NodeIndex owner = m_lines[i].owner;
        if (owner < m_nodes.size() && kept[owner]) {
            firstKept = i;
            break;
        }
    }
    if (firstKept == m_lines.size()) return WriteWhole();
    WriteArticle(kept, firstKept);
}

namespace {

// Reads tags until the <html> element's, and keeps its lang attribute.
class LanguageSink final : public TokenSink {
public:
    void Text(std::string_view) override {}
    AfterTag Tag(const TagToken& tag) override {
        if (tag.name == "html" || (!tag.end && tag.name != "!doctype")) m_done = true;
        return KindOf(tag.name) == TagKind::Hidden ? AfterTag::RawText : AfterTag::Data;
    }
    bool WantsAttributes(std::string_view name) override { return !m_done && name == "html"; }
    void Attribute(std::string_view name, std::string_view value) override {
        if (name == "lang" && m_lang.empty()) m_lang = value;
    }
    bool CDataAllowed() const override { return false; }
    void End() override {}

    bool Done() const { return m_done; }
    const std::string& Language() const { return m_lang; }

private:
    bool m_done = false;
    std::string m_lang;
};

}  // namespace

std::string PageLanguage(std::string_view head) {
    LanguageSink sink;
    HtmlTokenizer tokenizer(sink);
    constexpr size_t kStep = 256;
    for (size_t at = 0; at < head.size() && !sink.Done(); at += kStep) {
        tokenizer.Feed(head.substr(at, kStep));
    }
    std::string lang = sink.Language();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!lang.empty() && blank(lang.back())) lang.pop_back();
    while (!lang.empty() && blank(lang.front())) lang.erase(lang.begin());
    return lang;
}

}  // namespace lineshift
