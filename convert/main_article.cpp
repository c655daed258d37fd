// The article's lines as MainContent writes them: its title line, where its text starts and
// ends, and which of its short lines (bylines, labels, credits) are left out.

#include <algorithm>
#include <string>

#include "convert/block_names.h"
#include "convert/main_content.h"
#include "text/ascii.h"

namespace lineshift {
namespace {

using blocks::kBoiler;
using blocks::kHeading;
using blocks::kHidden;
using blocks::kTopHeading;

// True when `line` holds a year (19xx or 20xx standing alone) or a time of day (h:mm).
bool HasDateOrTime(std::string_view line) {
    auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    for (size_t i = 0; i < line.size(); ++i) {
        if (!digit(i) || (i > 0 && digit(i - 1))) continue;
        size_t end = i;
        while (digit(end)) ++end;
        const size_t length = end - i;
        const bool year = length == 4 && (line.substr(i, 2) == "19" || line.substr(i, 2) == "20");
        const bool time = length <= 2 && end < line.size() && line[end] == ':' && digit(end + 1) &&
                          digit(end + 2) && !digit(end + 3);
        if (year || time) return true;
    }
    return false;
}

// Whether `text` is `lower` in any case of its ASCII letters.
bool EqualsLowered(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(),
                      [](char a, char b) { return AsciiLower(a) == b; });
}

// The label over an advertisement's place in the text ("Advertisement", "Anzeige"), alone on
// its line: what is advertised is not in the page's text, only the label is.
bool IsAdvertLabel(std::string_view line) {
    if (line.size() < 6 || line.size() > 13) return false;
    for (std::string_view label :
         {"advertisement", "advertising", "anzeige", "werbung", "publicidad", "pubblicit\xC3\xA0",
          "publicit\xC3\xA9", "reklama", "reklame", "annonce", "sponsored", "publicidade",
          "advertentie", "mainos"}) {
        if (EqualsLowered(line, label)) return true;
    }
    return false;
}

// A picture's credit on a line of its own, "Foto: A. Person" or "(Image: Agency)": the line
// under a photo, which stands in the text where the photo is not a figure with a caption.
bool IsPictureCredit(std::string_view line) {
    if (line.size() >= 100) return false;
    if (line.starts_with('(')) line.remove_prefix(1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon > 12) return false;
    std::string_view label = line.substr(0, colon);
    while (label.ends_with(' ')) label.remove_suffix(1);
    for (std::string_view credit :
         {"foto", "fotos", "photo", "photos", "bild", "bilder", "image", "images", "credit",
          "credits", "imagen", "kuva", "cr\303\251dit", "cr\303\251dito"}) {
        if (EqualsLowered(label, credit)) return true;
    }
    return false;
}

}  // namespace

std::string MainContent::TitleLine(const std::vector<char>& kept, size_t firstKept,
                                   size_t& titleLine) const {
    auto lineText = [&](size_t i) {
        const size_t begin = i == 0 ? 0 : m_lines[i - 1].end;
        return std::string(m_page.view().substr(begin, m_lines[i].end - 2 - begin));
    };
    auto hasFlag = [&](size_t i, std::uint8_t flag) {
        const NodeIndex owner = m_lines[i].owner;
        return owner < m_nodes.size() && (m_nodes[owner].flags & flag) != 0;
    };
    // The article's own top heading, which may come after a kicker or a date.
    for (size_t i = firstKept; i < m_lines.size() && i < firstKept + 8; ++i) {
        if (hasFlag(i, kTopHeading) && kept[m_lines[i].owner]) {
            titleLine = i;
            return lineText(i);
        }
    }
    // Any heading of the article's, when it comes first.
    if (hasFlag(firstKept, kHeading)) {
        titleLine = firstKept;
        return lineText(firstKept);
    }
    // A top heading just before the article.
    for (size_t i = firstKept; i-- > 0;) {
        if (hasFlag(i, kTopHeading)) {
            titleLine = i;
            return lineText(i);
        }
    }
    // The page's title, without the site's name.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].owner != kTitleOwner) continue;
        std::string title = lineText(i);
        for (std::string_view separator : {" | ", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ",
                                           " :: ", " \xC2\xB7 ", " \xC2\xBB ", " / "}) {
            const size_t at = title.rfind(separator);
            if (at == std::string::npos || at == 0) continue;
            // "Title | Site" gives "Title"; "Site | A much longer title" gives the title.
            const std::string head = title.substr(0, at);
            const std::string tail = title.substr(at + separator.size());
            const auto words = [](const std::string& text) {
                return std::count(text.begin(), text.end(), ' ') + 1;
            };
            title = words(head) >= 3 || words(tail) <= words(head) ? head : tail;
            break;
        }
        return title;
    }
    return {};
}

size_t MainContent::LineStart(size_t i) const {
    return i == 0 ? 0 : m_lines[i - 1].end;
}

size_t MainContent::LineLength(size_t i) const {
    return m_lines[i].end - 2 - LineStart(i);
}

bool MainContent::LineKept(size_t i, const std::vector<char>& kept) const {
    const NodeIndex owner = m_lines[i].owner;
    return owner < m_nodes.size() && kept[owner] != 0;
}

// What follows the article's last line of running text is its furniture when short: "Share
// this page", "Comments", "Topics". The last line worth writing.
size_t MainContent::LastLine(const std::vector<char>& kept, size_t firstKept) const {
    size_t last = m_lines.size();
    for (size_t i = m_lines.size(); i-- > firstKept;) {
        if (LineKept(i, kept) && LineLength(i) >= kRunningText) {
            last = i;
            break;
        }
    }
    if (last == m_lines.size()) return m_lines.size() - 1;
    for (size_t i = last + 1; i < m_lines.size(); ++i) {
        if (!LineKept(i, kept)) continue;
        // A heading after the last paragraph opens no more of the article ("More on this").
        if (m_nodes[m_lines[i].owner].flags & kHeading) break;
        // A short sentence of three words or more is text too.
        const std::string_view line = m_page.view().substr(LineStart(i), LineLength(i));
        const bool sentence = std::count(line.begin(), line.end(), ' ') >= 2 &&
                              (line.ends_with('.') || line.ends_with('!'));
        if (LineLength(i) >= kFurniture || sentence) last = i;
    }
    return last;
}

// Whether the kept line `i` is written: before the article's second line of running text, a
// short line with a date or a time is its byline or dateline, which readers do not come for; a
// heading over what was left out ("Related articles" over a list of links) goes with it.
bool MainContent::Written(size_t i, const TextStart& text, const std::vector<char>& kept) const {
    const std::uint8_t flags = m_nodes[m_lines[i].owner].flags;
    if (flags & kHeading) {
        return (flags & kTopHeading) || (i + 1 < m_lines.size() && LineKept(i + 1, kept));
    }
    // A dateline may follow the lead paragraph too, but is shorter.
    const size_t longest = i < text.first ? 100 : 60;
    return i >= text.second || LineLength(i) >= longest ||
           !HasDateOrTime(m_page.view().substr(LineStart(i), LineLength(i)));
}

// Whether line `i`, between a heading above the article (the line before `from`) and the
// article's first line, is its standfirst: running text, not links, not in the page's
// furniture.
bool MainContent::Standfirst(size_t i, size_t from, size_t firstKept) const {
    if (i >= firstKept || firstKept - from > 6 || LineLength(i) < kRunningText) return false;
    const NodeIndex owner = m_lines[i].owner;
    if (owner >= m_nodes.size()) return false;
    for (NodeIndex up = owner; up != kNone; up = m_nodes[up].parent) {
        const Node& node = m_nodes[up];
        if ((node.flags & (kHidden | kBoiler)) || node.hint < 0) return false;
    }
    const Node& node = m_nodes[owner];
    return LinkDensity(node.links, node.text) < 0.3f &&
           !HasDateOrTime(m_page.view().substr(LineStart(i), LineLength(i)));
}

void MainContent::WriteArticle(const std::vector<char>& kept, size_t firstKept) {
    size_t titleLine = m_lines.size();
    const std::string title = TitleLine(kept, firstKept, titleLine);
    if (!title.empty()) {
        Write(title);
        Write("\r\n");
    }
    const size_t lastLine = LastLine(kept, firstKept);
    auto nextText = [&](size_t from) {
        while (from <= lastLine && !(LineKept(from, kept) && LineLength(from) >= kRunningText)) {
            ++from;
        }
        return from;
    };
    TextStart text;
    text.first = nextText(firstKept);
    text.second = nextText(text.first + 1);
    const std::string_view page = m_page.view();
    // What stands above the article's own heading (a kicker, a path of links, a date) is not
    // its text.
    const size_t from = titleLine < m_lines.size() ? titleLine + 1 : firstKept;
    for (size_t i = from; i <= lastLine; ++i) {
        if (i == titleLine || !(LineKept(i, kept) || Standfirst(i, from, firstKept)) ||
            !Written(i, text, kept)) {
            continue;
        }
        // The title line is not written twice: the page's title may stand again over the text.
        if (i < text.first && page.substr(LineStart(i), LineLength(i)) == title) continue;
        const std::string_view line = page.substr(LineStart(i), LineLength(i));
        const bool heading = (m_nodes[m_lines[i].owner].flags & kHeading) != 0;
        if (IsAdvertLabel(line) || (!heading && IsPictureCredit(line))) continue;
        Write(page.substr(LineStart(i), m_lines[i].end - LineStart(i)));
    }
}

}  // namespace lineshift
