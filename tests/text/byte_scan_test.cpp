#include "text/byte_scan.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/random_text.h"

namespace lineshift {
namespace {

// Every width runs against the plain byte loop; widths the processor lacks are skipped.
class Widths : public ::testing::TestWithParam<VectorWidth> {
protected:
    void SetUp() override {
        if (!WidthSupported(GetParam())) {
            GTEST_SKIP() << "this processor has no " << WidthName(GetParam());
        }
    }
};

using Sets = std::array<std::uint64_t, 5>;

Sets Match(VectorWidth width, const char* p) {
    return WithWidth(
        width, [p](auto tag) __attribute__((always_inline)) {
            return decltype(tag)::Scan::template Match<ByteSet<'<', '>'>, ByteSet<'\0'>,
                                                       ByteSet<'\r', '\n', '&'>, ByteSet<'\xff'>,
                                                       ByteSet<'s', 'S', '\x80', '\x7f'>>(p);
        });
}

TEST_P(Widths, ClassifyEveryByteLikeThePlainLoop) {
    test::RandomText random(1215);
    // Bytes near the ones looked for, high bytes (signed as a char) and the looked-for ones.
    const std::string alphabet("<>\0\r\n&\xff\x80\x7fsSrR;=?\x01\x0e\x7e\x81\xfe", 21);
    for (int round = 0; round < 20'000; ++round) {
        const std::string bytes = random.Bytes(alphabet, 64 + 7);
        const size_t at = static_cast<size_t>(round % 8);  // unaligned starts too
        ASSERT_EQ(Match(GetParam(), bytes.data() + at),
                  Match(VectorWidth::Plain, bytes.data() + at))
            << ::testing::PrintToString(bytes.substr(at, 64));
    }
}

TEST_P(Widths, MarkTheBytesThatAreNotAscii) {
    test::RandomText random(1216);
    const std::string alphabet(
        "\x00\x01"
        "a\x7e\x7f\x80\x81\xc3\xfe\xff",
        10);
    for (int round = 0; round < 5'000; ++round) {
        const std::string bytes = random.Bytes(alphabet, 64 + 7);
        const size_t at = static_cast<size_t>(round % 8);
        std::uint64_t want = 0;
        for (size_t k = 0; k < 64; ++k) {
            if (static_cast<unsigned char>(bytes[at + k]) >= 0x80) want |= std::uint64_t{1} << k;
        }
        const std::uint64_t high = WithWidth(
            GetParam(), [&](auto tag) __attribute__((always_inline)) {
                return decltype(tag)::Scan::HighBits(bytes.data() + at);
            });
        ASSERT_EQ(high, want) << ::testing::PrintToString(bytes.substr(at, 64));
    }
}

TEST_P(Widths, FindTheFirstOfASetWhereverItStands) {
    for (size_t length : {0, 1, 63, 64, 65, 127, 128, 200}) {
        for (size_t at = 0; at <= length; ++at) {
            std::string bytes(length, 'x');
            if (at < length) bytes[at] = '\0';
            if (at + 3 < length) bytes[at + 3] = '>';
            const size_t want = at < length ? at : std::string_view::npos;
            ASSERT_EQ((FindFirstOf<ByteSet<'\0'>>(bytes, GetParam())), want)
                << "length " << length << ", NUL at " << at;
            ASSERT_EQ((FindFirstOf<ByteSet<'>', '\0'>>(bytes, GetParam())), want)
                << "length " << length << ", NUL at " << at;
        }
    }
}

// Fewer than 64 bytes, each in a buffer of its exact size (so that AddressSanitizer sees a read
// past them), classified like the same bytes at the start of a chunk of 64, the rest clear.
TEST_P(Widths, ClassifyTheBytesOfAPartialChunkAlone) {
    test::RandomText random(1217);
    const std::string alphabet("<>\0\r\n&\xff\x80\x7fsS \t;", 14);
    for (int round = 0; round < 4'000; ++round) {
        const auto n = static_cast<size_t>(round % 64);
        const std::string bytes = random.Bytes(alphabet, n);
        const auto alone = std::make_unique<char[]>(n);
        std::copy(bytes.begin(), bytes.end(), alone.get());
        std::string chunk = bytes;
        chunk.resize(64, 'x');
        Sets want = Match(VectorWidth::Plain, chunk.data());
        for (std::uint64_t& mask : want) mask &= (std::uint64_t{1} << n) - 1;
        const Sets got = WithWidth(
            GetParam(), [&](auto tag) __attribute__((always_inline)) {
                return MatchPart<typename decltype(tag)::Scan, ByteSet<'<', '>'>, ByteSet<'\0'>,
                                 ByteSet<'\r', '\n', '&'>, ByteSet<'\xff'>,
                                 ByteSet<'s', 'S', '\x80', '\x7f'>>(alone.get(), n);
            });
        ASSERT_EQ(got, want) << ::testing::PrintToString(bytes);
    }
}

// Two readable pages between two that fault when touched: a text that ends at the second's
// end, or starts at the first's start, shows any read past it.
class GuardedPages {
public:
    GuardedPages() {
        m_map = static_cast<char*>(::mmap(nullptr, 4 * m_page, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_map == MAP_FAILED) {
            m_map = nullptr;
            return;
        }
        ::mprotect(m_map, m_page, PROT_NONE);
        ::mprotect(m_map + 3 * m_page, m_page, PROT_NONE);
    }
    ~GuardedPages() {
        if (m_map) ::munmap(m_map, 4 * m_page);
    }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    bool Mapped() const { return m_map != nullptr; }
    // The readable bytes, two pages of them.
    char* begin() const { return m_map + m_page; }
    size_t size() const { return 2 * m_page; }

private:
    size_t m_page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    char* m_map = nullptr;
};

// Short texts where a page begins or ends, or across the boundary of two, among bytes that
// would all match: every length below 64, a match at each position, and bytes that are not
// ASCII, against the byte loop.
TEST_P(Widths, ClassifyAPartialChunkAtAPageBoundary) {
    using Lt = ByteSet<'<'>;
    using High = ByteSet<'\x80', '\xff'>;
    using Blank = ByteSet<' '>;
    GuardedPages pages;
    ASSERT_TRUE(pages.Mapped());
    char* const first = pages.begin();
    char* const last = pages.begin() + pages.size();
    char* const boundary = pages.begin() + pages.size() / 2;
    for (size_t n = 0; n < 64; ++n) {
        std::vector<char*> starts = {first, last - n};
        for (size_t back = 1; back <= 64; ++back) starts.push_back(boundary - back);
        for (char* const start : starts) {
            for (size_t at = 0; at < std::max<size_t>(n, 1); ++at) {
                std::fill(first, last, '<');
                std::fill(start, start + n, '\xc3');
                std::fill(start + std::min(n, at + 1), start + n, ' ');
                if (at < n) start[at] = '<';
                if (at + 2 < n) start[at + 2] = '\xff';
                std::array<std::uint64_t, 3> want{};
                for (size_t k = 0; k < n; ++k) {
                    want[0] |= std::uint64_t{Lt::Has(start[k])} << k;
                    want[1] |= std::uint64_t{High::Has(start[k])} << k;
                    want[2] |= std::uint64_t{Blank::Has(start[k])} << k;
                }
                const auto got = WithWidth(
                    GetParam(), [&](auto tag) __attribute__((always_inline)) {
                        return MatchPart<typename decltype(tag)::Scan, Lt, High, Blank>(start, n);
                    });
                ASSERT_EQ(got, want) << "length " << n << " at page offset " << (start - first)
                                     << ", match at " << at;
            }
        }
    }
}

// The leading bytes of a set among the first 16, against the byte loop: every length up to 70,
// the first other byte at each position (a byte above 0x7F or one near the set's), in texts
// that start or end at a page's edge or cross one, among bytes of the set.
TEST(LeadingOf16, CountsTheLeadingBytesOfASetLikeTheByteLoop) {
    using Blanks = ByteSet<' ', '\t', '\n', '\f', '\r'>;
    GuardedPages pages;
    ASSERT_TRUE(pages.Mapped());
    char* const first = pages.begin();
    char* const last = pages.begin() + pages.size();
    char* const boundary = pages.begin() + pages.size() / 2;
    for (size_t n = 0; n <= 70; ++n) {
        std::vector<char*> starts = {first, last - n};
        for (size_t back = 1; back <= 17; ++back) starts.push_back(boundary - back);
        for (char* const start : starts) {
            for (size_t at = 0; at <= n; ++at) {
                std::fill(first, last, ' ');
                for (size_t k = 0; k < at; ++k) start[k] = " \t\n\f\r"[k % 5];
                if (at < n) start[at] = "\x80\x0b\x1f!\xa0"[(at + n) % 5];
                size_t want = 0;
                while (want < std::min<size_t>(n, 16) && Blanks::Has(start[want])) ++want;
                ASSERT_EQ(LeadingOf16<Blanks>(start, n), want)
                    << "length " << n << " at page offset " << (start - first) << ", other at "
                    << at;
            }
        }
    }
}

// Copies of every length around a chunk's, from and into buffers of their exact size, leave
// the bytes around the target alone.
TEST_P(Widths, CopyShortRunsLikeMemcpy) {
    test::RandomText random(1218);
    for (size_t n = 0; n <= 130; ++n) {
        const std::string bytes = random.Bytes("abc<>\xff\x80 ", n);
        const auto from = std::make_unique<char[]>(n);
        std::copy(bytes.begin(), bytes.end(), from.get());
        std::string target(n + 2, '#');
        WithWidth(
            GetParam(), [&](auto tag) __attribute__((always_inline)) {
                CopyShort<typename decltype(tag)::Scan>(target.data() + 1, from.get(), n);
            });
        ASSERT_EQ(target, "#" + bytes + "#") << "length " << n;
    }
}

// Each bit of the prefix parity against a count of the bits up to it: single bits at every
// place (the top one included), pairs, and random words.
TEST_P(Widths, PrefixXorCountsTheBitsUpToEachBit) {
    std::vector<std::uint64_t> words = {0, ~std::uint64_t{0}, 0x8000000000000001};
    for (int k = 0; k < 64; ++k) {
        words.push_back(std::uint64_t{1} << k);
        words.push_back((std::uint64_t{1} << k) | (std::uint64_t{1} << (63 - k)));
    }
    test::RandomText random(1219);
    for (int k = 0; k < 2'000; ++k) {
        std::uint64_t word = 0;
        for (const char c : random.Bytes("01", 64)) word = (word << 1) | (c == '1' ? 1 : 0);
        words.push_back(word);
    }
    for (const std::uint64_t word : words) {
        std::uint64_t expected = 0;
        bool odd = false;
        for (int k = 0; k < 64; ++k) {
            odd ^= ((word >> k) & 1) != 0;
            expected |= static_cast<std::uint64_t>(odd) << k;
        }
        const std::uint64_t got = WithWidth(
            GetParam(), [word](auto tag) __attribute__((always_inline)) {
                return decltype(tag)::Scan::PrefixXor(word);
            });
        ASSERT_EQ(got, expected) << std::hex << word;
    }
}

INSTANTIATE_TEST_SUITE_P(Every, Widths, ::testing::ValuesIn(kAllWidths),
                         [](const ::testing::TestParamInfo<VectorWidth>& row) {
                             return std::string(WidthName(row.param));
                         });

}  // namespace
}  // namespace lineshift
