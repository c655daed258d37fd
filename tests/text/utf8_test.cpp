#include "text/utf8.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "text/byte_scan.h"

namespace lineshift {
namespace {

TEST(Utf8, ReadsOneSequence) {
    struct Case {
        std::string_view bytes;
        Utf8Kind kind;
        size_t length;
    };
    constexpr Utf8Kind kValid = Utf8Kind::Valid;
    constexpr Utf8Kind kCut = Utf8Kind::Cut;
    constexpr Utf8Kind kInvalid = Utf8Kind::Invalid;
    for (const Case& c : {
             Case{"a", kValid, 1},
             Case{"\x7F", kValid, 1},
             Case{"\xC3\xA9xyz", kValid, 2},
             Case{"\xC2\x80", kValid, 2},
             Case{"\xDF\xBF", kValid, 2},
             Case{"\xE0\xA0\x80", kValid, 3},
             Case{"\xED\x9F\xBF", kValid, 3},
             Case{"\xEF\xBF\xBD", kValid, 3},
             Case{"\xF0\x90\x80\x80", kValid, 4},
             Case{"\xF4\x8F\xBF\xBF", kValid, 4},
             // Cut short by the end, whatever may follow.
             Case{"\xC2", kCut, 1},
             Case{"\xE2\x82", kCut, 2},
             Case{"\xF0\x9F\x98", kCut, 3},
             Case{"\xF4", kCut, 1},
             // Bytes that start nothing: continuation bytes, shorter forms' leads, 0xF5 on.
             Case{"\x80", kInvalid, 1},
             Case{"\xBF\x80", kInvalid, 1},
             Case{"\xC0\x80", kInvalid, 1},
             Case{"\xC1\xBF", kInvalid, 1},
             Case{"\xF5\x80\x80\x80", kInvalid, 1},
             Case{"\xFF", kInvalid, 1},
             // A start broken off: its valid bytes are the sequence replaced.
             Case{"\xC2\x41", kInvalid, 1},
             Case{"\xE2\x82\x41", kInvalid, 2},
             Case{"\xF0\x9F\x98\x41", kInvalid, 3},
             Case{"\xE2\xC2\xA9", kInvalid, 1},
             // Shorter forms, surrogates and code points above U+10FFFF, by their second byte.
             Case{"\xE0\x9F\x80", kInvalid, 1},
             Case{"\xED\xA0\x80", kInvalid, 1},
             Case{"\xF0\x8F\x80\x80", kInvalid, 1},
             Case{"\xF4\x90\x80\x80", kInvalid, 1},
         }) {
        const Utf8Sequence s = ReadUtf8(c.bytes);
        EXPECT_EQ(s.kind, c.kind) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(s.length, c.length) << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(Utf8, FindsTheValidPrefixAndTheCutAfterIt) {
    struct Case {
        std::string_view bytes;
        size_t valid;
        size_t cut;
    };
    for (const Case& c : {
             Case{"", 0, 0},
             Case{"ASCII longer than eight bytes", 29, 0},
             Case{"abc\xC3\xA9", 5, 0},
             Case{"\xC3", 0, 1},
             Case{"abcdefgh\xE2\x82", 8, 2},
             Case{"\xF0\x9F\x98\x80\xF0\x9F", 4, 2},
             // An invalid sequence ends the prefix and is no cut, even at the end.
             Case{"ab\xFF"
                  "cd",
                  2, 0},
             Case{"ab\xE2\x82x", 2, 0},
             Case{"abcdefghijklmnop\x80", 16, 0},
             Case{"abcdefg\xC3\xA9hijklmn\xED\xA0\x80", 16, 0},
         }) {
        const Utf8Prefix prefix = ValidUtf8Prefix(c.bytes);
        EXPECT_EQ(prefix.valid, c.valid) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(prefix.cut, c.cut) << ::testing::PrintToString(std::string(c.bytes));
    }
}

// Long stretches of ASCII are skipped many bytes at a time: a character, a broken sequence or
// a cut one is found wherever it stands among them, at the edges of those steps too.
TEST(Utf8, FindsWhatIsNotAsciiAnywhereInALongStretch) {
    struct Case {
        std::string_view piece;
        size_t valid;  // of the piece itself
        size_t cut;
        bool ends;  // whether the prefix ends at the piece (or goes on behind it)
    };
    for (const Case& c : {
             Case{"\xC3\xA9", 2, 0, false},
             Case{"\xF0\x9F\x98\x80", 4, 0, false},
             Case{"\xFF", 0, 0, true},
             Case{"\xE2\x82x", 0, 0, true},
         }) {
        for (size_t length : {63, 64, 65, 127, 128, 129, 200}) {
            for (size_t at = 0; at < length; ++at) {
                std::string bytes(length, 'a');
                bytes.replace(at, 1, c.piece);
                const Utf8Prefix prefix = ValidUtf8Prefix(bytes);
                const size_t valid = c.ends ? at + c.valid : bytes.size();
                ASSERT_EQ(prefix.valid, valid) << "piece at " << at << " of " << length;
                ASSERT_EQ(prefix.cut, 0u) << "piece at " << at << " of " << length;
            }
            // The piece cut by the end of the stretch.
            if (c.piece.size() > 1 && !c.ends) {
                std::string bytes(length, 'a');
                bytes.append(c.piece.substr(0, c.piece.size() - 1));
                const Utf8Prefix prefix = ValidUtf8Prefix(bytes);
                ASSERT_EQ(prefix.valid, length) << "cut after " << length;
                ASSERT_EQ(prefix.cut, c.piece.size() - 1) << "cut after " << length;
            }
        }
    }
}

// ValidUtf8Prefix, or with `toNul` ValidUtf8PrefixToNul, as a plain loop over the
// characters, one ReadUtf8 each.
Utf8Prefix PlainPrefix(std::string_view bytes, bool toNul) {
    size_t at = 0;
    while (at < bytes.size()) {
        if (toNul && bytes[at] == '\0') return {at, 0, true};
        const Utf8Sequence s = ReadUtf8(bytes.substr(at));
        if (s.kind == Utf8Kind::Invalid) break;
        if (s.kind == Utf8Kind::Cut) return {at, s.length};
        at += s.length;
    }
    return {at, 0};
}

// Two readable pages followed by one that faults when touched: bytes copied to the end of
// the readable ones show any read past their end.
class PageEnd {
public:
    PageEnd() {
        m_map = static_cast<char*>(::mmap(nullptr, 3 * m_page, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_map == MAP_FAILED) {
            m_map = nullptr;
            return;
        }
        ::mprotect(m_map + 2 * m_page, m_page, PROT_NONE);
    }
    ~PageEnd() {
        if (m_map) ::munmap(m_map, 3 * m_page);
    }
    PageEnd(const PageEnd&) = delete;
    PageEnd& operator=(const PageEnd&) = delete;

    bool Mapped() const { return m_map != nullptr; }
    // `bytes` copied so that they end where the readable pages end.
    std::string_view AtEnd(std::string_view bytes) const {
        char* const at = m_map + 2 * m_page - bytes.size();
        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
        return {at, bytes.size()};
    }

private:
    size_t m_page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    char* m_map = nullptr;
};

// The valid prefix, and the one that stops at a NUL, is the plain loop's in every vector
// width: for stretches of every length up to 70 and around 128 with a NUL, a byte that starts
// nothing, a byte that breaks a sequence, a character or a sequence cut short at each
// position, each stretch in an ordinary string and at the end of a readable page.
// The stretches of `length` bytes with `piece` at each position: ASCII around it, the piece
// cut short by the end, and each also with a NUL as its last byte.
std::vector<std::string> Stretches(std::string_view piece, size_t length) {
    std::vector<std::string> stretches;
    for (size_t at = 0; at < length; ++at) {
        std::string bytes(length, 'a');
        bytes.replace(at, 1, piece);
        bytes.resize(length);
        stretches.push_back(bytes);
        // A second NUL behind the first changes nothing; one in front ends there.
        if (at + 2 < length) {
            bytes[length - 1] = '\0';
            stretches.push_back(bytes);
        }
    }
    return stretches;
}

// The first of the two prefixes of `bytes` (the valid one and the one to a NUL) that `width`
// reads differently from the plain loop, "" when it reads both alike.
std::string Differs(std::string_view bytes, VectorWidth width) {
    for (const bool toNul : {true, false}) {
        const Utf8Prefix want = PlainPrefix(bytes, toNul);
        const Utf8Prefix got =
            toNul ? ValidUtf8PrefixToNul(bytes, width) : ValidUtf8Prefix(bytes, width);
        if (got.valid != want.valid || got.cut != want.cut || got.nul != want.nul) {
            return ::testing::PrintToString(std::string(bytes)) + " in " +
                   std::string(WidthName(width)) + (toNul ? ", to a NUL" : "");
        }
    }
    return "";
}

TEST(Utf8, ThePrefixIsThePlainLoopsInEveryWidth) {
    const std::string_view pieces[] = {
        std::string_view("\0", 1), "\xFF",     "\x80",         "\xC3\xA9",  "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",        "\xE2\x82", "\xED\xA0\x80", "\xE2\x82x",
    };
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    for (size_t n = 120; n <= 136; ++n) lengths.push_back(n);
    const PageEnd page;
    ASSERT_TRUE(page.Mapped());
    for (const VectorWidth width : SupportedWidths()) {
        for (const std::string_view piece : pieces) {
            for (const size_t length : lengths) {
                for (const std::string& bytes : Stretches(piece, length)) {
                    ASSERT_EQ(Differs(bytes, width), "");
                    ASSERT_EQ(Differs(page.AtEnd(bytes), width), "") << "at a page's end";
                }
            }
        }
    }
}

}  // namespace
}  // namespace lineshift
