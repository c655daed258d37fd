#include "text/byte_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

INSTANTIATE_TEST_SUITE_P(Every, Widths, ::testing::ValuesIn(kAllWidths),
                         [](const ::testing::TestParamInfo<VectorWidth>& row) {
                             return std::string(WidthName(row.param));
                         });

}  // namespace
}  // namespace lineshift
