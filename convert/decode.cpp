#include "convert/decode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/byte_scan.h"
#include "text/utf8.h"

namespace lineshift {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// The most iconv is given to write into at a time.
constexpr size_t kIconvRoom = 256 << 10;

// The characters windows-1252 gives for 0x80 to 0x9F; the five it leaves open stay the C1
// controls of the same value, as browsers decode them.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendCodePoint(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The first byte of [p, end) that is not ASCII, or `end`: 64 bytes at a time in the widest
// vector width, then 8 at a time, then a byte at a time.
const char* AsciiEnd(const char* p, const char* end) {
    return WithWidth(
        ChosenWidth(), [ p, end ](auto tag) __attribute__((always_inline)) {
            using Scan = typename decltype(tag)::Scan;
            const char* q = p;
            for (; end - q >= 64; q += 64) {
                if (const std::uint64_t high = Scan::HighBits(q)) return q + __builtin_ctzll(high);
            }
            for (; end - q >= 8; q += 8) {
                std::uint64_t eight;
                std::memcpy(&eight, q, 8);
                if ((eight & 0x8080808080808080ull) != 0) break;
            }
            while (q != end && static_cast<unsigned char>(*q) < 0x80) ++q;
            return q;
        });
}

// The iconv name of an encoding that is not decoded here.
const char* IconvName(std::string_view name) {
    struct Pair {
        std::string_view name;
        const char* iconv;
    };
    static constexpr Pair kNames[] = {
        {"ibm866", "IBM866"},
        {"iso-8859-2", "ISO-8859-2"},
        {"iso-8859-3", "ISO-8859-3"},
        {"iso-8859-4", "ISO-8859-4"},
        {"iso-8859-5", "ISO-8859-5"},
        {"iso-8859-6", "ISO-8859-6"},
        {"iso-8859-7", "ISO-8859-7"},
        {"iso-8859-8", "ISO-8859-8"},
        {"iso-8859-8-i", "ISO-8859-8"},
        {"iso-8859-10", "ISO-8859-10"},
        {"iso-8859-13", "ISO-8859-13"},
        {"iso-8859-14", "ISO-8859-14"},
        {"iso-8859-15", "ISO-8859-15"},
        {"iso-8859-16", "ISO-8859-16"},
        {"koi8-r", "KOI8-R"},
        {"koi8-u", "KOI8-U"},
        {"macintosh", "MACINTOSH"},
        {"windows-874", "WINDOWS-874"},
        {"windows-1250", "WINDOWS-1250"},
        {"windows-1251", "WINDOWS-1251"},
        {"windows-1253", "WINDOWS-1253"},
        {"windows-1254", "WINDOWS-1254"},
        {"windows-1255", "WINDOWS-1255"},
        {"windows-1256", "WINDOWS-1256"},
        {"windows-1257", "WINDOWS-1257"},
        {"windows-1258", "WINDOWS-1258"},
        {"x-mac-cyrillic", "MAC-CYRILLIC"},
        {"gbk", "GBK"},
        {"gb18030", "GB18030"},
        {"big5", "BIG5-HKSCS"},
        {"euc-jp", "EUC-JP"},
        {"iso-2022-jp", "ISO-2022-JP"},
        {"shift_jis", "CP932"},
        {"euc-kr", "CP949"},
        {"utf-16be", "UTF-16BE"},
        {"utf-16le", "UTF-16LE"},
    };
    for (const Pair& p : kNames) {
        if (p.name == name) return p.iconv;
    }
    return nullptr;
}

}  // namespace

Utf8Decoder::Utf8Decoder(std::string_view name) {
    if (name == "utf-8") {
        m_kind = Kind::Utf8;
    } else if (name == "windows-1252") {
        m_kind = Kind::Windows1252;
    } else if (name == "x-user-defined") {
        m_kind = Kind::UserDefined;
    } else if (name == "replacement") {
        m_kind = Kind::Replacement;
    } else {
        m_kind = Kind::Iconv;
        if (const char* iconvName = IconvName(name)) m_iconv = iconv_open("UTF-8", iconvName);
        if (name.starts_with("utf-16")) m_unit = 2;
    }
}

Utf8Decoder::~Utf8Decoder() {
    if (m_iconv != reinterpret_cast<iconv_t>(-1)) iconv_close(m_iconv);
}

void Utf8Decoder::Feed(std::string_view block, std::string& out) {
    switch (m_kind) {
        case Kind::Utf8:
            FeedUtf8(block, out);
            return;
        case Kind::Windows1252:
        case Kind::UserDefined:
            out.reserve(out.size() + block.size() * 2);
            for (const char* p = block.data(); p != block.data() + block.size();) {
                // ASCII stands for itself: a run of it is appended whole.
                const char* const run = p;
                p = AsciiEnd(p, block.data() + block.size());
                out.append(run, static_cast<size_t>(p - run));
                if (p == block.data() + block.size()) break;
                const auto c = static_cast<unsigned char>(*p++);
                if (m_kind == Kind::UserDefined) {
                    AppendCodePoint(0xF780u + c - 0x80u, out);
                } else {
                    AppendCodePoint(c < 0xA0 ? kWindows1252High[c - 0x80] : c, out);
                }
            }
            return;
        case Kind::Replacement:
            if (!block.empty() && !m_replaced) {
                out += kReplacement;
                m_replaced = true;
            }
            return;
        case Kind::Iconv:
            FeedIconv(block, out);
            return;
    }
}

// Decodes the UTF-8 in `rest` to `out`, each sequence that does not decode (its longest
// valid start, or a byte that starts none) giving one U+FFFD. Returns the length of a valid
// but unfinished sequence at the end, which is left for later.
size_t Utf8Decoder::DecodeUtf8(std::string_view rest, std::string& out) {
    for (;;) {
        const Utf8Prefix prefix = ValidUtf8Prefix(rest);
        out.append(rest.substr(0, prefix.valid));
        rest.remove_prefix(prefix.valid);
        if (prefix.cut > 0 || rest.empty()) return prefix.cut;
        // The bytes read so far give one U+FFFD; the byte that broke the sequence is read
        // again as a start.
        out += kReplacement;
        rest.remove_prefix(ReadUtf8(rest).length);
    }
}

std::string_view Utf8Decoder::Decode(std::string_view block, std::string& scratch) {
    if (m_kind == Kind::Utf8 && m_held.empty()) {
        const Utf8Prefix prefix = ValidUtf8Prefix(block);
        if (prefix.valid + prefix.cut == block.size()) {
            m_held.assign(block.substr(prefix.valid));
            return block.substr(0, prefix.valid);
        }
    }
    scratch.clear();
    Feed(block, scratch);
    return scratch;
}

Utf8Decoder::Decoded Utf8Decoder::DecodeToNul(std::string_view block, std::string& scratch) {
    if (m_kind == Kind::Utf8 && m_held.empty()) {
        const Utf8Prefix prefix = ValidUtf8PrefixToNul(block);
        if (prefix.nul) return {block.substr(0, prefix.valid + 1), prefix.valid};
        if (prefix.valid + prefix.cut == block.size()) {
            m_held.assign(block.substr(prefix.valid));
            return {block.substr(0, prefix.valid), std::string_view::npos};
        }
    }
    scratch.clear();
    Feed(block, scratch);
    return {scratch, std::string_view(scratch).find('\0')};
}

void Utf8Decoder::FeedUtf8(std::string_view block, std::string& out) {
    // A sequence cut by the last block is completed a byte at a time: it has at most four.
    while (!m_held.empty() && !block.empty()) {
        m_held += block.front();
        block.remove_prefix(1);
        const size_t left = DecodeUtf8(m_held, out);
        m_held.erase(0, m_held.size() - left);
    }
    const size_t left = DecodeUtf8(block, out);
    m_held.append(block.substr(block.size() - left));
}

void Utf8Decoder::FeedIconv(std::string_view block, std::string& out) {
    if (m_iconv == reinterpret_cast<iconv_t>(-1)) {
        for (size_t i = 0; i < block.size(); i += m_unit) out += kReplacement;
        return;
    }
    std::string joined;
    if (!m_held.empty()) {
        joined = m_held;
        joined.append(block);
        m_held.clear();
        block = joined;
    }
    char* in = const_cast<char*>(block.data());
    size_t inLeft = block.size();
    while (inLeft > 0) {
        // iconv writes into a buffer the decoder keeps, never zeroed, and what it wrote is
        // appended: a sequence that does not decode costs the bytes it gives, not the room.
        char* const room = Room(std::min<size_t>(inLeft * 4 + 16, kIconvRoom));
        char* o = room;
        size_t oLeft = m_roomSize;
        const size_t r = iconv(m_iconv, &in, &inLeft, &o, &oLeft);
        out.append(room, static_cast<size_t>(o - room));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EINVAL) {
            // A sequence cut by the block's end: it waits for the next block.
            m_held.assign(in, inLeft);
            return;
        }
        // EILSEQ: the sequence does not decode.
        out += kReplacement;
        const size_t skip = std::min(m_unit, inLeft);
        in += skip;
        inLeft -= skip;
    }
}

char* Utf8Decoder::Room(size_t size) {
    if (size > m_roomSize) {
        m_room.reset(new char[size]);
        m_roomSize = size;
    }
    return m_room.get();
}

void Utf8Decoder::Finish(std::string& out) {
    if (m_kind == Kind::Iconv && m_iconv != reinterpret_cast<iconv_t>(-1)) {
        // A stateful encoding may owe its last characters.
        char* const room = Room(64);
        char* o = room;
        size_t oLeft = m_roomSize;
        iconv(m_iconv, nullptr, nullptr, &o, &oLeft);
        out.append(room, static_cast<size_t>(o - room));
    }
    if (!m_held.empty()) out += kReplacement;
    m_held.clear();
}

}  // namespace lineshift
