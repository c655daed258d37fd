#include "convert/entities.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "convert/entity_table.h"
#include "text/find_byte.h"

namespace lineshift {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kBeyondUnicode = 0x110000;

// What HTML5 reads numbers 0x80 to 0x9F as: the windows-1252 characters of those bytes;
// 0 where windows-1252 has no character and the number stands for itself.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t NumberToCodePoint(char32_t number) {
    if (number == 0 || number >= kBeyondUnicode) return kReplacementCharacter;
    if (number >= 0xD800 && number <= 0xDFFF) return kReplacementCharacter;
    if (number >= 0x80 && number <= 0x9F && kWindows1252[number - 0x80] != 0) {
        return kWindows1252[number - 0x80];
    }
    return number;
}

// The named references found by a hash of the name: open addressing over a table that stays
// less than half full, each slot holding a reference's index plus one (0 for an empty slot).
// A name that is no reference mostly meets an empty slot at once; a binary search over the
// 2,231 names would compare a dozen of them.
class NameIndex {
public:
    NameIndex() {
        for (size_t i = 0; i < kNamedReferenceCount; ++i) {
            size_t slot = Hash(kNamedReferences[i].name);
            while (m_slots[slot] != 0) slot = (slot + 1) & kMask;
            m_slots[slot] = static_cast<std::uint16_t>(i + 1);
        }
    }

    const NamedReference* Find(std::string_view name) const {
        for (size_t slot = Hash(name);; slot = (slot + 1) & kMask) {
            const std::uint16_t entry = m_slots[slot];
            if (entry == 0) return nullptr;
            const NamedReference& reference = kNamedReferences[entry - 1];
            if (reference.name == name) return &reference;
        }
    }

private:
    static constexpr size_t kSlots = 8192;
    static constexpr size_t kMask = kSlots - 1;

    // FNV-1a of the name's bytes, folded to a slot.
    static size_t Hash(std::string_view name) {
        std::uint32_t hash = 2166136261u;
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        return (hash ^ (hash >> 13)) & kMask;
    }

    std::array<std::uint16_t, kSlots> m_slots{};
};

// A numeric reference at `amp` ("&#..."); returns the position after it, or `amp` when the
// text is not one ("&#" or "&#x" without digits).
size_t DecodeNumeric(std::string_view line, size_t amp, std::string& out) {
    size_t i = amp + 2;
    const bool hex = i < line.size() && (line[i] == 'x' || line[i] == 'X');
    if (hex) ++i;
    const size_t digits = i;
    char32_t number = 0;
    for (; i < line.size(); ++i) {
        const int digit = hex ? HexValue(line[i]) : (IsDigit(line[i]) ? line[i] - '0' : -1);
        if (digit < 0) break;
        // Past the last code point the value stays out of range however many digits follow.
        number = std::min<char32_t>(number * (hex ? 16 : 10) + static_cast<char32_t>(digit),
                                    kBeyondUnicode);
    }
    if (i == digits) return amp;
    if (i < line.size() && line[i] == ';') ++i;
    AppendUtf8(NumberToCodePoint(number), out);
    return i;
}

void AppendNamed(const NamedReference& reference, std::string& out) {
    if (reference.name == "nbsp;" || reference.name == "nbsp") {
        out += ' ';
    } else {
        out += reference.utf8;
    }
}

// A named reference at `amp`; returns the position after the longest name that matches, or
// `amp` when none does.
size_t DecodeNamed(std::string_view line, size_t amp, std::string& out) {
    const size_t start = amp + 1;
    size_t end = start;
    while (end < line.size() && end - start < kLongestNamedReference && IsAlnum(line[end])) ++end;
    // A name with its ";" can only take the whole run of letters and digits; shorter matches
    // are names that HTML5 also accepts without one.
    if (end < line.size() && line[end] == ';') {
        if (const NamedReference* found = FindNamedReference(line.substr(start, end + 1 - start))) {
            AppendNamed(*found, out);
            return end + 1;
        }
    }
    for (size_t length = std::min(end - start, kLongestLegacyReference); length > 0; --length) {
        if (const NamedReference* found = FindNamedReference(line.substr(start, length))) {
            AppendNamed(*found, out);
            return start + length;
        }
    }
    return amp;
}

}  // namespace

const NamedReference* FindNamedReference(std::string_view name) {
    static const NameIndex index;
    return index.Find(name);
}

void AppendDecodedEntities(std::string_view line, std::string& out) {
    AppendDecodedEntitiesPart(line, 0, line.size(), out);
}

size_t AppendDecodedEntitiesPart(std::string_view line, size_t pos, size_t count,
                                 std::string& out) {
    // Plain bytes are copied up to `stop`; a reference that starts before it is read whole.
    const size_t stop = count < line.size() - pos ? pos + count : line.size();
    const char* const end = line.data() + stop;
    while (pos < stop) {
        const char* hit = FindByte(line.data() + pos, end, '&');
        const auto amp = static_cast<size_t>(hit - line.data());
        out.append(line.data() + pos, amp - pos);
        if (hit == end) return stop;
        size_t next = amp;
        if (amp + 1 < line.size()) {
            if (line[amp + 1] == '#') {
                next = DecodeNumeric(line, amp, out);
            } else if (IsAlnum(line[amp + 1])) {
                next = DecodeNamed(line, amp, out);
            }
        }
        if (next == amp) {
            // Not a reference: the "&" stays and the text after it is read as usual.
            out += '&';
            next = amp + 1;
        }
        pos = next;
    }
    return pos;
}

std::string DecodeEntities(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    AppendDecodedEntities(line, out);
    return out;
}

}  // namespace lineshift
