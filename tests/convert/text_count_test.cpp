// Counting a block's text: the vectors count as the plain loop does.
#include "convert/text_count.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace lineshift {
namespace {

std::string Describe(std::string_view text) {
    std::string out;
    for (char c : text) out += std::to_string(static_cast<unsigned char>(c)) + " ";
    return out;
}

// Every length from 0 to 70 at every offset into a buffer of 16 bytes and more, of bytes that
// count (letters, NUL, 0xFF, UTF-8 leads), that do not (blanks, continuation bytes) and commas,
// the wide ones split or whole.
TEST(CountText, CountsAsThePlainLoop) {
    using namespace std::string_view_literals;
    const std::string_view pieces[] = {
        "a",    " ",    "\t",   "\n",   "\r",           "\f",           ",",    "\xC3\xA9",
        "\x80", "\xBF", "\xFF", "\xEF", "\xEF\xBC\x8C", "\xE3\x80\x81", "\xE3", "\xE2\x80\x94",
        "\x7F", "Z",    "\x0B", "\0"sv,
    };
    std::uint32_t random = 7;
    auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 16;
    };
    for (int round = 0; round < 200; ++round) {
        std::string buffer;
        while (buffer.size() < 70 + 16) buffer += pieces[next() % std::size(pieces)];
        for (size_t length = 0; length <= 70; ++length) {
            for (size_t offset = 0; offset < 16; ++offset) {
                const std::string_view text = std::string_view(buffer).substr(offset, length);
                const TextCount fast = CountText(text);
                const TextCount plain = PlainCountText(text);
                ASSERT_EQ(fast.chars, plain.chars) << Describe(text);
                ASSERT_EQ(fast.commas, plain.commas) << Describe(text);
            }
        }
    }
}

// Pieces long enough that a lane counts past 255, all of one byte and mixed.
TEST(CountText, CountsLongPieces) {
    for (size_t length : {4079u, 4080u, 4081u, 4095u, 4096u, 4097u, 9000u, 70000u}) {
        for (char c : {'x', ',', ' ', '\x80'}) {
            const std::string text(length, c);
            const TextCount fast = CountText(text);
            const TextCount plain = PlainCountText(text);
            EXPECT_EQ(fast.chars, plain.chars) << length << " " << int{c};
            EXPECT_EQ(fast.commas, plain.commas) << length << " " << int{c};
        }
        std::string mixed;
        for (size_t i = 0; mixed.size() < length; ++i) mixed += i % 3 ? "ab, " : "\xEF\xBC\x8C";
        mixed.resize(length);
        EXPECT_EQ(CountText(mixed).chars, PlainCountText(mixed).chars) << length;
        EXPECT_EQ(CountText(mixed).commas, PlainCountText(mixed).commas) << length;
    }
}

// Whether CountText in `width` counts `text` as the plain loop does.
bool CountsAsPlain(std::string_view text, VectorWidth width) {
    const TextCount fast = CountText(text, width);
    const TextCount plain = PlainCountText(text);
    return fast.chars == plain.chars && fast.commas == plain.commas;
}

// In each width this processor has, every byte value alone in pieces of the lengths where the
// ways of counting change (one byte at a time below 4, one vector below 16, 32 bytes at a time
// from 32).
TEST(CountText, CountsEachByteAsThePlainLoopInEveryWidth) {
    for (VectorWidth width : SupportedWidths()) {
        for (int byte = 0; byte < 256; ++byte) {
            for (size_t length : {1u, 3u, 4u, 15u, 16u, 31u, 32u, 33u, 64u, 65u}) {
                const std::string text(length, static_cast<char>(byte));
                ASSERT_TRUE(CountsAsPlain(text, width))
                    << WidthName(width) << " " << byte << " " << length;
            }
        }
    }
}

// Pieces of 0 to 100 bytes at every offset into a buffer of 32 bytes and more: the last 32
// bytes of a long piece overlap the ones before it by 0 to 31 bytes.
TEST(CountText, CountsPiecesAsThePlainLoopInEveryWidth) {
    using namespace std::string_view_literals;
    const std::string_view pieces[] = {
        "a",    " ",    "\t",       "\n",           "\r",
        "\f",   ",",    "\xC3\xA9", "\x80",         "\xBF",
        "\xC0", "\xFF", "\xEF",     "\xEF\xBC\x8C", "\xE3\x80\x81",
        "\xE3", "\xEC", "\x1C",     "\x2C\x2C",     "\x0B",
        "\0"sv, ")",
    };
    for (VectorWidth width : SupportedWidths()) {
        std::uint32_t random = 11;
        auto next = [&random] {
            random = random * 1103515245u + 12345u;
            return random >> 16;
        };
        for (int round = 0; round < 60; ++round) {
            std::string buffer;
            while (buffer.size() < 100 + 32) buffer += pieces[next() % std::size(pieces)];
            for (size_t length = 0; length <= 100; ++length) {
                for (size_t offset = 0; offset < 32; ++offset) {
                    const std::string_view text = std::string_view(buffer).substr(offset, length);
                    ASSERT_TRUE(CountsAsPlain(text, width))
                        << WidthName(width) << " " << Describe(text);
                }
            }
        }
    }
}

// Pieces long enough that the 32-byte sums are added up on the way (every 31 steps).
TEST(CountText, CountsLongPiecesAsThePlainLoopInEveryWidth) {
    using namespace std::string_view_literals;
    for (VectorWidth width : SupportedWidths()) {
        for (size_t length : {991u, 992u, 993u, 1023u, 1024u, 1025u, 1984u, 1985u, 70000u}) {
            for (std::string_view piece : {","sv, "a"sv, "\xEF\xBC\x8C"sv, ", a\x80"sv}) {
                std::string text;
                while (text.size() < length) text += piece;
                text.resize(length);
                EXPECT_TRUE(CountsAsPlain(text, width))
                    << WidthName(width) << " " << length << " " << Describe(piece);
            }
        }
    }
}

// What the counts are, by hand.
TEST(CountText, CountsCharactersAndCommas) {
    struct Case {
        std::string_view text;
        std::uint32_t chars;
        std::uint32_t commas;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"  \r\n\t", 0, 0},
        {"a, b", 3, 1},
        {"caf\xC3\xA9", 4, 0},
        {"\xE4\xB8\x80\xEF\xBC\x8C\xE4\xB8\x80\xE3\x80\x81", 4, 2},
        {"one, two, three, four, five, six", 27, 5},  // a comma is a character too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountText(c.text).chars, c.chars) << c.text;
        EXPECT_EQ(CountText(c.text).commas, c.commas) << c.text;
    }
}

}  // namespace
}  // namespace lineshift
