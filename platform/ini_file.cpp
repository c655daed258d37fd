#include "platform/ini_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/fileio.h"
#include "text/ascii.h"
#include "text/find_byte.h"

namespace lineshift::platform {
namespace {

constexpr size_t kMaxValue = 2047;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

// One line of the file: where it starts and ends (without its break) in the text.
struct Line {
    size_t begin;
    size_t end;
    size_t next;  // where the following line starts
};

// Where each line of `text` lies; a line ends at CR LF, a lone CR or a lone LF.
std::vector<Line> LocateLines(const std::string& text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t brk = text.find_first_of("\r\n", pos);
        if (brk == std::string::npos) {
            lines.push_back({pos, text.size(), text.size()});
            break;
        }
        size_t next = brk + 1;
        if (text[brk] == '\r' && next < text.size() && text[next] == '\n') ++next;
        lines.push_back({pos, brk, next});
        pos = next;
    }
    return lines;
}

// The section name of a header line, or nothing when the line is not a header.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    return Trim(line.substr(0, line.find(']')));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> KeyOf(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Where a section's header and its key lines stand.
struct Found {
    std::optional<size_t> header;   // index of the section's header line
    std::optional<size_t> keyLine;  // index of the key's line
    size_t lastOfSection = 0;       // index of the section's last non-blank line
};

Found Locate(const std::string& text, const std::vector<Line>& lines, std::string_view section,
             std::string_view key) {
    Found found;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line(text.data() + lines[i].begin, lines[i].end - lines[i].begin);
        if (auto name = SectionOf(line)) {
            if (found.header) break;  // only the first section of that name counts
            inside = SameName(*name, section);
            if (inside) {
                found.header = i;
                found.lastOfSection = i;
            }
            continue;
        }
        if (!inside) continue;
        if (!Trim(line).empty()) found.lastOfSection = i;
        if (auto kv = KeyOf(line); kv && !found.keyLine && SameName(kv->key, key)) {
            found.keyLine = i;
        }
    }
    return found;
}

}  // namespace

const std::string& IniFile::Text() const {
    if (!m_text) {
        m_text.emplace();
        m_unreadable = ReadRegularFile(m_path, *m_text) == LoadStatus::Unreadable;
        m_byteOrderMark = m_text->starts_with(kByteOrderMark);
        if (m_byteOrderMark) m_text->erase(0, kByteOrderMark.size());
    }
    return *m_text;
}

namespace {

// Names compared and hashed ignoring ASCII letter case.
struct NameHash {
    size_t operator()(std::string_view name) const {
        size_t hash = 14695981039346656037ull;
        for (char c : name) {
            hash = (hash ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ull;
        }
        return hash;
    }
};
uint32_t Hash32(std::string_view name) {
    const size_t hash = NameHash()(name);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}
struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const { return SameName(a, b); }
};

// Calls `visit` with every line of `text`, without its break (CR LF, CR or LF).
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* lf = FindByte(p, end, '\n');
        const char* lineEnd = FindByte(p, lf, '\r');  // a CR before the LF, else the LF
        visit(std::string_view(p, lineEnd - p));
        if (lineEnd == end) break;
        p = lineEnd + 1;
        if (*lineEnd == '\r' && p < end && *p == '\n') ++p;
    }
}

}  // namespace

// The first section of each name with the text of its body. The key lines of a section are
// indexed when the section is first read from: each line's key hash, sorted, so that a lookup
// is a binary search, and a file of millions of keys is indexed in one sequential pass and a
// sort rather than in millions of scattered insertions.
struct IniFile::Index {
    struct KeyRef {
        uint32_t hash;
        uint32_t length;   // of the line
        const char* line;  // its start in the text; lines stand in the order of the file
        bool operator<(const KeyRef& other) const {
            return hash != other.hash ? hash < other.hash : line < other.line;
        }
    };
    struct Section {
        std::string_view body;
        std::optional<std::vector<KeyRef>> keys;
    };
    const char* base = nullptr;  // the text the index was built on
    std::unordered_map<std::string_view, Section, NameHash, NameEqual> sections;

    explicit Index(const std::string& text) : base(text.data()) {
        Section* current = nullptr;
        const char* bodyBegin = nullptr;
        auto close = [&](const char* at) {
            if (current) current->body = std::string_view(bodyBegin, at - bodyBegin);
        };
        ForEachLine(text, [&](std::string_view line) {
            if (auto name = SectionOf(line)) {
                close(line.data());
                auto [it, added] = sections.try_emplace(*name);
                current = added ? &it->second : nullptr;
                bodyBegin = line.data() + line.size();
            }
        });
        close(text.data() + text.size());
    }

    // The value of the first line of `key` in the first section of that name.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) {
        auto named = sections.find(section);
        if (named == sections.end()) return std::nullopt;
        Section& s = named->second;
        if (!s.keys) {
            std::vector<KeyRef>& keys = s.keys.emplace();
            keys.reserve(std::count(s.body.begin(), s.body.end(), '\n') + 1);
            ForEachLine(s.body, [&](std::string_view line) {
                if (auto kv = KeyOf(line)) {
                    keys.push_back(
                        {Hash32(kv->key), static_cast<uint32_t>(line.size()), line.data()});
                }
            });
            // Lines of equal hash stay in file order, so the first line of a key comes first.
            std::sort(keys.begin(), keys.end());
        }
        const uint32_t hash = Hash32(key);
        auto it = std::lower_bound(s.keys->begin(), s.keys->end(), KeyRef{hash, 0, nullptr});
        for (; it != s.keys->end() && it->hash == hash; ++it) {
            const std::optional<KeyLine> kv = KeyOf({it->line, it->length});
            if (SameName(kv->key, key)) return kv->value;
        }
        return std::nullopt;
    }
};

const IniFile::Index& IniFile::Lookup() const {
    const std::string& text = Text();
    if (!m_index || m_index->base != text.data()) m_index = std::make_shared<Index>(text);
    return *m_index;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    Lookup();
    const std::optional<std::string_view> found = m_index->Find(section, key);
    if (!found) {
        while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
        return std::string(def);
    }
    std::string_view value = *found;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, kMaxValue));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string text = Text();
    if (m_unreadable) throw IniWriteError("无法写到" + m_path);
    const std::vector<Line> lines = LocateLines(text);
    const Found found = Locate(text, lines, section, key);
    const std::string newline =
        text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos ? "\r\n"
                                                                                       : "\n";
    const std::string entry = std::string(key) + "=" + std::string(value);

    if (found.keyLine) {
        const Line& line = lines[*found.keyLine];
        text.replace(line.begin, line.end - line.begin, entry);
    } else if (found.header) {
        const Line& last = lines[found.lastOfSection];
        if (last.next == last.end) text.insert(last.end, newline);  // the last line had no break
        const size_t at = last.end == last.next ? last.end + newline.size() : last.next;
        text.insert(at, entry + newline);
    } else {
        if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += newline;
        text += "[" + std::string(section) + "]" + newline + entry + newline;
    }
    FileReplacement replacement;
    replacement.SetDurable(true);
    replacement.SetRegularOnly(true);
    WriteStatus status = replacement.Begin(m_path);
    if (status == WriteStatus::Ok && m_byteOrderMark) status = replacement.Write(kByteOrderMark);
    if (status == WriteStatus::Ok) status = replacement.Write(text);
    if (status == WriteStatus::Ok) status = replacement.Commit();
    if (status != WriteStatus::Ok) throw IniWriteError("无法写到" + m_path);
    m_text = std::move(text);
    m_index.reset();
}

}  // namespace lineshift::platform
