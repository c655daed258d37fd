#include "convert/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convert/charset.h"
#include "convert/decode.h"
#include "convert/errors.h"
#include "convert/linelist.h"
#include "convert/page.h"
#include "convert/steps.h"
#include "convert/strip.h"
#include "platform/block_reader.h"
#include "tests/convert/streamed.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_dir.h"
#include "text/utf8.h"

namespace lineshift {
namespace {

using namespace std::string_literals;

ConvertOptions Options(Direction direction) {
    ConvertOptions options;
    options.direction = direction;
    options.baseName = "name";
    options.caption = "Cap";
    return options;
}

// Short pages in each way of telling their encoding: a <meta>, a byte-order mark (UTF-8, and
// UTF-16 with its NUL bytes), a NUL in the text, and bytes that are not UTF-8.
std::vector<std::string> ShortPages() {
    return {
        "<meta charset=windows-1251><p>\xCF\xF0\xE8 &mdash;</p>",
        "\xEF\xBB\xBF<p>caf\xC3\xA9</p>",
        std::string("\xFF\xFE<\0p\0>\0\xE9\0", 10),
        std::string("<p>a\0b</p>", 10),
        "<p>caf\xE9 \xC3</p>",
    };
}

// HTML to text decoded to UTF-8, and with readable the rest of --readable too.
ConvertOptions Utf8Options(bool readable) {
    ConvertOptions options = Options(Direction::HtmlToText);
    options.steps.toUtf8 = true;
    if (readable) TurnOnReadable(options.steps);
    return options;
}

// The whole file at once: split into a line list, converted, joined.
std::string WholeFile(const std::string& bytes, Direction direction, int& insideTag) {
    LineList lines;
    SplitLines(std::string(bytes), lines);
    if (direction == Direction::HtmlToText) {
        ConvertHtmlToText(lines, insideTag);
        return JoinLines(lines);
    }
    LineList page;
    const ConvertOptions options = Options(direction);
    ConvertTextToHtml(lines, options.baseName, options.caption, page, options.charset);
    return JoinLines(page);
}

// Through the streaming run, the source read in blocks of `blockSize` bytes.
std::string Streamed(const std::string& bytes, Direction direction, size_t blockSize,
                     int& insideTag) {
    return test::Streamed(bytes, Options(direction), blockSize, &insideTag);
}

struct EdgeCase {
    std::string name;
    std::string bytes;
};

const std::vector<EdgeCase>& EdgeCases() {
    static const std::vector<EdgeCase> cases{
        {"Empty", ""},
        {"CrLfSplitAnywhere", "ab\r\ncd\r\n\r\nef\r\n"},
        {"LoneCrs", "a\rb\r\rc\n\r\r"},
        {"LfCrIsTwoBreaks", "a\n\rb\n\r"},
        {"NoFinalBreak", "abc<b>d</b>e"},
        {"OnlyBreaks", "\r\n\n\r\r\n\n\n\r"},
        {"RunsOfEmptyLines", std::string(63, '\n') + "<b>x</b>\r" + std::string(64, '\n') + "y\r" +
                                 std::string(129, '\r') + "\n\nz"},
        {"LongLine", std::string(150, 'x') + "<a href=\"" + std::string(120, 'y') + "\">" +
                         std::string(90, 'z') + "</a>&nbsp;tail\r\n"},
        {"TagsAcrossLines", "text <span\nclass=\"x\">kept</span> more\n<div\nclass=y>after\n"},
        {"Nbsp", "a&nbsp;b &nb&nbsp;sp;c\n&nbsp;\n&NBSP;x&nbsp\n&nb<i>sp;\n"},
        {"StrayBrackets", "x > y\na>b<c>d\na<b>c>d\n<<b>>text\na>b>c\n5 > 3 <b>b</b>\n"},
        {"LinesEnteredInsideATag",
         "<div\nabc>defgh\n<img\nalt=y\ntitle=z>Text\n<div\nx<b>y>z\n<a\n5 > 3 <b>bold</b>\n"
         "<p\nq<r\ns>t>u\n<p\nab>cd<e\n<p\nno close\n"},
        {"UnclosedAtTheEnd", "abc <span"},
        {"NulFirst", "\0<b>a</b>\n"s},
        {"NulInATag", "ab<i c\0d>e</i>\nfg\n"s},
        {"NulAfterACr", "ab\r\0\ncd"s},
        {"NulLast", "ab\ncd\n\0"s},
        {"HighBytes", "\xC3\xA9<b>\xFF</b>\n\x80"},
    };
    return cases;
}

struct BlockCase {
    size_t blockSize;
    Direction direction;
    int insideTag;
};

class StreamingBlocks : public ::testing::TestWithParam<BlockCase> {};

// Every edge of a block (a CR LF or a tag or "&nbsp;" cut in two, a lone CR at the end, a
// line longer than a block, a NUL anywhere) gives exactly the bytes of the whole-file run.
TEST_P(StreamingBlocks, GiveTheBytesOfTheWholeFileRun) {
    const BlockCase& c = GetParam();
    for (const EdgeCase& edge : EdgeCases()) {
        int wholeInside = c.insideTag;
        int streamInside = c.insideTag;
        const std::string want = WholeFile(edge.bytes, c.direction, wholeInside);
        EXPECT_EQ(Streamed(edge.bytes, c.direction, c.blockSize, streamInside), want) << edge.name;
        EXPECT_EQ(streamInside, wholeInside) << edge.name;
    }
}

std::vector<BlockCase> BlockCases() {
    std::vector<BlockCase> cases;
    for (size_t size : {1, 2, 3, 4, 5, 6, 7, 8, 13, 63, 64, 65, 200, 4096}) {
        cases.push_back({size, Direction::HtmlToText, 0});
        cases.push_back({size, Direction::HtmlToText, 1});
        cases.push_back({size, Direction::TextToHtml, 0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamingBlocks, ::testing::ValuesIn(BlockCases()),
                         [](const auto& row) {
                             return std::to_string(row.param.blockSize) +
                                    (row.param.direction == Direction::HtmlToText ? "_Text"
                                                                                  : "_Html") +
                                    std::to_string(row.param.insideTag);
                         });

// Random documents of random pieces, in random block sizes, against the whole-file run (which
// the literal passes check line by line).
TEST(Streaming, AgreesWithTheWholeFileRunOnRandomDocuments) {
    const std::vector<std::string> pieces{
        "<", ">",  "<b>", "</i>", "&",    "nbsp;", "&nbsp;", "&nb", "sp;",     " ",
        "a", "xy", "\r",  "\n",   "\r\n", "\n\r",  ">z",     "<p",  "\r\r\n\n"};
    test::RandomText random(915);
    for (int i = 0; i < 1500; ++i) {
        const std::string doc = random.Join(pieces, 60);
        const size_t size = random.Between(1, 70);
        for (Direction direction : {Direction::HtmlToText, Direction::TextToHtml}) {
            for (int start = 0; start <= 1; ++start) {
                int wholeInside = start;
                int streamInside = start;
                const std::string want = WholeFile(doc, direction, wholeInside);
                ASSERT_EQ(Streamed(doc, direction, size, streamInside), want)
                    << "document \"" << doc << "\" in blocks of " << size;
                ASSERT_EQ(streamInside, wholeInside) << "document \"" << doc << "\"";
            }
        }
    }
}

// The line stripper finds the NUL that ends the text while it strips: wherever the NUL
// stands (by a "&nbsp;" begun, in a tag, at the edge of 64 bytes or of a block), in every
// vector width, the text is that of the bytes in front of it, and the NUL's offset is told.
TEST(Streaming, ANulEndsTheStrippedTextAsACutThereWould) {
    const std::vector<std::string> pieces{"<b>", "</i>", "<", ">",   "&",  "&nbsp;", "&nb",
                                          "sp;", " ",    "a", "xyz", "\r", "\n",     "\r\n"};
    test::RandomText random(1218);
    for (int round = 0; round < 40; ++round) {
        const std::string doc = random.Join(pieces, 400);
        for (const bool decode : {false, true}) {
            ConvertOptions options = Options(Direction::HtmlToText);
            options.steps.decodeEntities = decode;
            for (const VectorWidth width : SupportedWidths()) {
                for (const size_t blockSize : {size_t{64}, size_t{100}, kDefaultBlockSize}) {
                    for (size_t at = 0; at <= doc.size(); at += 1 + random.Between(0, 6)) {
                        std::string withNul = doc;
                        withNul.insert(at, 1, '\0');
                        auto convert = [&](std::string_view source, std::string& text) {
                            ConversionState state;
                            state.Width = width;
                            state.BlockSize = blockSize;
                            return ConvertBuffer(source, options, state,
                                                 [&text](std::string_view bytes) {
                                                     text.append(bytes);
                                                     return true;
                                                 });
                        };
                        std::string cut;
                        std::string got;
                        EXPECT_FALSE(convert(std::string_view(doc).substr(0, at), cut).nulOffset);
                        const ConvertResult result = convert(withNul, got);
                        ASSERT_EQ(got, cut) << ::testing::PrintToString(withNul) << " in "
                                            << WidthName(width) << ", blocks of " << blockSize;
                        ASSERT_EQ(result.nulOffset, std::optional<std::uint64_t>(at));
                    }
                }
            }
        }
    }
}

// Bytes in memory are converted a block at a time, as a file is read: the same bytes as the
// streaming run, handed on as they are made, never gathered whole beside the input.
TEST(Streaming, BytesInMemoryAreHandedOnABlockAtATime) {
    std::string doc;
    for (size_t i = 0; doc.size() < (size_t{6} << 20); ++i) {
        doc += "<p>line &amp; <b>" + std::to_string(i) + "</b></p>\n";
    }
    struct Case {
        const char* name;
        Direction direction;
        void (*steps)(OptionalSteps&);
    };
    for (const Case& c : {
             Case{"text", Direction::HtmlToText, [](OptionalSteps&) {}},
             Case{"text, references decoded", Direction::HtmlToText,
                  [](OptionalSteps& s) { s.decodeEntities = s.dropScripts = true; }},
             Case{"readable", Direction::HtmlToText,
                  [](OptionalSteps& s) {
                      s.layout = s.toUtf8 = s.decodeEntities = s.dropScripts = true;
                  }},
             Case{"page", Direction::TextToHtml, [](OptionalSteps& s) { s.escape = true; }},
         }) {
        SCOPED_TRACE(c.name);
        ConvertOptions options = Options(c.direction);
        c.steps(options.steps);
        ConversionState state;
        state.BlockSize = 1 << 20;
        std::string out;
        size_t largest = 0;
        ASSERT_TRUE(ConvertBuffer(doc, options, state, [&](std::string_view bytes) {
                        out.append(bytes);
                        largest = std::max(largest, bytes.size());
                        return true;
                    }).written);
        EXPECT_EQ(out, test::Streamed(doc, options, 4096));
        EXPECT_LE(largest, 3 * state.BlockSize);
    }
}

// A page to be decoded that ends before the bytes that choose its encoding is read where it
// stands in memory: the same text as the streaming run, whatever its encoding or length
// around those bytes' count, and in blocks of any size.
TEST(Streaming, AShortPageInMemoryDecodesAsAStreamedOne) {
    const std::string fill = "<p>x &amp; y</p>\n";
    std::vector<std::string> pages = ShortPages();
    pages.emplace_back();
    for (const size_t length : {kCharsetHeadBytes - 1, kCharsetHeadBytes, kCharsetHeadBytes + 1}) {
        for (const char* start : {"<meta charset=koi8-r>", ""}) {
            std::string page = start;
            while (page.size() < length) page += fill;
            page.resize(length - 1);
            page += '\xFF';
            pages.push_back(page);
        }
    }
    for (const bool readable : {false, true}) {
        const ConvertOptions options = Utf8Options(readable);
        for (const std::string& page : pages) {
            for (const size_t blockSize : {size_t{7}, kCharsetHeadBytes, size_t{1} << 20}) {
                ConversionState state;
                state.BlockSize = blockSize;
                std::string out;
                ASSERT_TRUE(ConvertBuffer(page, options, state, [&](std::string_view bytes) {
                                out.append(bytes);
                                return true;
                            }).written);
                ASSERT_EQ(out, test::Streamed(page, options, 4096))
                    << ::testing::PrintToString(page.substr(0, 40)) << " of " << page.size()
                    << " bytes, readable " << readable << ", blocks of " << blockSize;
            }
        }
    }
}

// Decoded to UTF-8, the stripped text is UTF-8 even where a line that starts inside a tag is
// cut by a count of bytes among invalid bytes made into U+FFFD (a page the fuzzer found).
TEST(Streaming, DecodedTextStaysUtf8WhereALineIsCutByCount) {
    const std::string page(
        "\x97"
        "d\r\n\xb1\xf1lext &s<y\n<!-\xda(a -->text \xf3\x9a\xf0\x9b\xd2\x87mor&s\xffn"
        "\xff\xdf\xff\xff\xff\n\xff\xff\xff\xb1:\r[/\xc6\xf1"
        "b\xb1\nl\n\xff\xff\xff\xb1:\r[/"
        "\xbc\nb\xfb\xfb");
    ConvertOptions options;
    options.steps.toUtf8 = true;
    options.steps.fromCharset = "utf-8";
    for (const size_t blockSize : {size_t{1}, size_t{7}, size_t{64}, size_t{1} << 20}) {
        const std::string text = test::Streamed(page, options, blockSize);
        EXPECT_EQ(ValidUtf8Prefix(text).valid, text.size()) << "blocks of " << blockSize;
    }
}

TEST(Streaming, ASinkFailureStopsTheConversion) {
    ConversionState state;
    state.BlockSize = 4096;
    std::istringstream in(std::string(1 << 20, 'x') + "\n");
    int calls = 0;
    EXPECT_FALSE(
        ConvertStream(in, Options(Direction::TextToHtml), state, [&calls](std::string_view) {
            return ++calls > 1 ? false : true;
        }).written);
    EXPECT_EQ(calls, 2) << "nothing is handed over after the failure";
}

// The offset of the NUL that `source` converted with `options` ends at: through ConvertStream
// in blocks of `blockSize` bytes, which must say what ConvertBuffer says of the whole.
std::optional<std::uint64_t> NulOffsetOf(const std::string& source, const ConvertOptions& options,
                                         size_t blockSize) {
    const ByteSink ignore = [](std::string_view) { return true; };
    ConversionState state;
    const ConvertResult whole = ConvertBuffer(source, options, state, ignore);
    EXPECT_TRUE(whole.written);
    state.BlockSize = blockSize;
    std::istringstream in(source);
    const ConvertResult streamed = ConvertStream(in, options, state, ignore);
    EXPECT_TRUE(streamed.written);
    EXPECT_EQ(streamed.nulOffset, whole.nulOffset) << "in blocks of " << blockSize;
    return streamed.nulOffset;
}

// A text ends at its first NUL, and the conversion says where in the source that NUL stood:
// the NUL byte, or once decoded the first byte of the NUL character (a byte-order mark
// counted); none when the text ran to its end. A NUL byte that is part of another character
// (in UTF-16) ends nothing.
TEST(Streaming, TellsTheOffsetOfTheNulTheTextEndedAt) {
    struct Case {
        const char* name;
        std::string source;
        Direction direction;
        const char* from;  // nullptr: not decoded
        std::optional<std::uint64_t> offset;
    };
    constexpr Direction kText = Direction::HtmlToText;
    const std::string longPage = "<p>" + std::string(70000, 'a') + "</p>\n";
    const Case cases[] = {
        {"none", "<p>one</p>\n", kText, nullptr, std::nullopt},
        {"none decoded", "<p>one</p>\n", kText, "", std::nullopt},
        {"first byte", "\0<p>one</p>\n"s, kText, nullptr, 0},
        {"first byte decoded", "\0<p>one</p>\n"s, kText, "", 0},
        {"after a line", "<p>one</p>\n\0<p>two</p>\n"s, kText, nullptr, 11},
        {"in a tag", "ab<i c\0d>e</i>\n"s, kText, nullptr, 6},
        {"second of two", "a\0b\0"s, kText, nullptr, 1},
        {"in a text to a page", "one\ntwo\0three\n"s, Direction::TextToHtml, nullptr, 7},
        {"past the head", longPage + '\0', kText, nullptr, longPage.size()},
        {"past the head decoded", longPage + '\0', kText, "", longPage.size()},
        {"in the head of a long page decoded", "<p>a\0"s + longPage, kText, "", 4},
        {"after UTF-8 characters", "caf\xC3\xA9 \xE2\x82\xAC\0x"s, kText, "utf-8", 9},
        {"after a UTF-8 byte-order mark", "\xEF\xBB\xBF<p>\0"s, kText, "", 6},
        {"breaking a UTF-8 sequence", "a\xC3\0b"s, kText, "utf-8", 2},
        {"windows-1252", "\xE9t\xE9\0"s, kText, "latin1", 3},
        {"shift_jis after a lead byte", "x\x82\0y"s, kText, "shift_jis", 2},
        {"UTF-16LE", "\xFF\xFE<\0p\0>\0a\0\0\0b\0"s, kText, "", 10},
        {"UTF-16LE NUL bytes in characters",
         "\xFF\xFE"
         "a\0\0\x01\x00\x02"s,
         kText, "", std::nullopt},
        {"UTF-16LE after NUL bytes in characters",
         "\xFF\xFE"
         "a\0\0\x01\0\0b\0"s,
         kText, "", 6},
        {"UTF-16BE without a mark", "\0a\0\xE9\0\0\0b"s, kText, "utf-16be", 4},
        {"a label with no NUL character", "ab\0cd"s, kText, "iso-2022-kr", std::nullopt},
    };
    for (const Case& c : cases) {
        ConvertOptions options = Options(c.direction);
        if (c.from != nullptr) {
            options.steps.toUtf8 = true;
            options.steps.fromCharset = c.from;
        }
        for (const size_t blockSize :
             {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{1} << 20}) {
            EXPECT_EQ(NulOffsetOf(c.source, options, blockSize), c.offset)
                << c.name << ", blocks of " << blockSize;
        }
    }
}

// In every encoding a NUL character is the NUL byte, or in UTF-16 two NUL bytes from an even
// offset: the decoder makes one NUL of each, and nothing else gives one. The text ends at the
// first, wherever the blocks cut it, even where the decoder held its byte back (an escape
// sequence of ISO-2022-JP broken by it).
TEST(Streaming, TheOffsetOfADecodedNulIsWhereItsBytesBegin) {
    const std::string alphabet = "\0\0\0\0a$B(\x1B\x30\x81\x82\x9F\xA0\xC3\xD8\xDC\xE3\xF0\xFE"s;
    test::RandomText random(4096);
    for (const char* name :
         {"utf-8", "windows-1252", "x-user-defined", "koi8-r", "shift_jis", "euc-jp", "iso-2022-jp",
          "euc-kr", "gbk", "gb18030", "big5", "utf-16le", "utf-16be"}) {
        ConvertOptions options = Options(Direction::HtmlToText);
        options.steps.toUtf8 = true;
        options.steps.fromCharset = name;
        const size_t unit = std::string_view(name).starts_with("utf-16") ? 2 : 1;
        for (int round = 0; round < 150; ++round) {
            // No byte-order mark in front; plain letters behind, so that the decoder holds
            // nothing back at the end.
            const std::string source =
                "ab" + random.Bytes(alphabet, random.Between(0, 24) * unit) + "zzzz";
            std::optional<std::uint64_t> first;
            size_t characters = 0;
            for (size_t at = 0; at + unit <= source.size(); at += unit) {
                if (source.substr(at, unit) != std::string(unit, '\0')) continue;
                if (!first) first = at;
                ++characters;
            }
            Utf8Decoder decoder(name);
            ASSERT_EQ(decoder.NulLength(), unit) << name;
            std::string decoded;
            decoder.Feed(source, decoded);
            ASSERT_EQ(static_cast<size_t>(std::count(decoded.begin(), decoded.end(), '\0')),
                      characters)
                << name << ": " << ::testing::PrintToString(source);
            const size_t blockSize = random.Between(1, 9);
            ASSERT_EQ(NulOffsetOf(source, options, blockSize), first)
                << name << ": " << ::testing::PrintToString(source) << " in blocks of "
                << blockSize;
        }
    }
}

class StreamingFiles : public ::testing::Test {
protected:
    test::TempDir m_dir;
    ConversionState m_state;

    std::string Error(const std::string& source, const std::string& target,
                      Direction direction = Direction::HtmlToText) {
        try {
            ConvertFile(source, target, Options(direction), m_state);
        } catch (const ConvertError& e) {
            return e.what();
        }
        return "";
    }
    size_t Entries() const {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(m_dir.path()), {}));
    }
};

// The state's read buffer grows only to what each file needs (its size and one byte more, at
// least a page), up to the block size, and keeps what it grew to; the results are the bytes
// of the whole-file run either way.
TEST_F(StreamingFiles, TheReadBufferGrowsOnlyToWhatTheFileNeeds) {
    m_state.BlockSize = 256 * 1024;
    size_t grown = 4096;
    for (const size_t size :
         {size_t{0}, size_t{20}, size_t{10000}, size_t{3000}, 3 * m_state.BlockSize, size_t{50}}) {
        std::string text;
        for (size_t i = 0; text.size() < size; ++i) {
            text += "<b>line</b> " + std::to_string(i) + "\n";
        }
        m_dir.write("in.html", text);
        ASSERT_EQ(Error(m_dir.file("in.html"), m_dir.file("out.txt")), "");
        grown = std::max(grown, std::min(text.size() + 1, m_state.BlockSize));
        EXPECT_EQ(m_state.SourceLines.size(), grown) << size;
        int inside = 0;
        EXPECT_EQ(m_dir.read("out.txt"), WholeFile(text, Direction::HtmlToText, inside)) << size;
    }
    EXPECT_EQ(grown, m_state.BlockSize);
}

// The reader says which block is a regular file's last as it hands it over: the one that
// reaches the file's size (or holds a NUL, when NULs cut), and never an earlier one.
TEST_F(StreamingFiles, TheReaderKnowsARegularFilesLastBlock) {
    struct Case {
        size_t size;
        size_t blockSize;
        std::optional<size_t> nulAt;
    };
    const Case cases[] = {
        {0, 4096, {}},        {1, 4096, {}},      {4095, 4096, {}},  {4096, 4096, {}},
        {4097, 4096, {}},     {8192, 4096, {}},   {10000, 1000, {}}, {65535, 1 << 20, {}},
        {70000, 1 << 20, {}}, {9000, 4096, 5000}, {9000, 4096, 0},   {9000, 4096, 8999},
    };
    for (const Case& c : cases) {
        std::string bytes(c.size, 'x');
        if (c.nulAt) bytes[*c.nulAt] = '\0';
        m_dir.write("in.html", bytes);
        for (const bool cut : {true, false}) {
            platform::BlockReader reader;
            ASSERT_TRUE(reader.Open(m_dir.file("in.html")));
            reader.SetCutAtNul(cut);
            const size_t textSize = cut && c.nulAt ? *c.nulAt : c.size;
            std::string buffer;
            std::string_view block;
            size_t read = 0;
            size_t blocks = 0;
            bool lastKnown = false;
            while (reader.Next(buffer, c.blockSize, block)) {
                read += block.size();
                ++blocks;
                lastKnown = reader.AtEnd();
                if (lastKnown) {
                    EXPECT_EQ(read, textSize) << c.size << " bytes, block " << blocks;
                }
            }
            EXPECT_FALSE(reader.Failed());
            EXPECT_TRUE(reader.AtEnd());
            EXPECT_EQ(read, textSize) << c.size << " bytes, cut " << cut;
            // Only a block that fills the read may be followed by more: a file whose size is
            // a multiple of the block size ends with an empty read.
            const bool cutShort = cut && c.nulAt;
            EXPECT_EQ(lastKnown, blocks > 0 && (cutShort || c.size % c.blockSize != 0))
                << c.size << " bytes, cut " << cut;
        }
    }
}

// A page read from a file in one block that ends it is decoded where it was read; the text
// is the streamed run's, whatever its length around the bytes that choose the encoding.
TEST_F(StreamingFiles, AShortPageFromAFileDecodesAsAStreamedOne) {
    std::vector<std::string> pages = ShortPages();
    for (const size_t length : {kCharsetHeadBytes - 1, kCharsetHeadBytes, kCharsetHeadBytes + 1}) {
        std::string page;
        while (page.size() < length) page += "<p>x &amp; y \xC3\xA9</p>\n";
        page.resize(length);
        pages.push_back(page);
    }
    for (const bool readable : {false, true}) {
        const ConvertOptions options = Utf8Options(readable);
        for (const std::string& page : pages) {
            m_dir.write("in.html", page);
            const ConvertResult result =
                ConvertFile(m_dir.file("in.html"), m_dir.file("out.txt"), options, m_state);
            EXPECT_EQ(m_dir.read("out.txt"), test::Streamed(page, options, 4096))
                << ::testing::PrintToString(page.substr(0, 40)) << " of " << page.size()
                << " bytes, readable " << readable;
            ConversionState state;
            EXPECT_EQ(result.nulOffset, ConvertBuffer(page, options, state, [](std::string_view) {
                                            return true;
                                        }).nulOffset);
        }
    }
}

// A file read in many blocks, ended by a NUL, gives the bytes of the whole-file run.
TEST_F(StreamingFiles, AFileOfManyBlocksGivesTheBytesOfTheWholeFileRun) {
    std::string bytes;
    for (const EdgeCase& edge : EdgeCases()) {
        if (edge.bytes.find('\0') == std::string::npos) bytes += edge.bytes + "\n";
    }
    while (bytes.size() < 20000) bytes += bytes;
    m_dir.write("many.htm", bytes + "end"s + '\0' + "never read");
    m_state.BlockSize = 97;
    for (Direction direction : {Direction::HtmlToText, Direction::TextToHtml}) {
        const std::string target = m_dir.file(TargetName("many.htm", direction));
        ASSERT_EQ(Error(m_dir.file("many.htm"), target, direction), "");
        int inside = 0;
        EXPECT_EQ(m_dir.read(TargetName("many.htm", direction)),
                  WholeFile(bytes + "end", direction, inside));
    }
}

TEST_F(StreamingFiles, AnEndlessDeviceEndsAtItsFirstNul) {
    ASSERT_EQ(Error("/dev/zero", m_dir.file("zero.txt")), "");
    EXPECT_EQ(m_dir.read("zero.txt"), "");
    EXPECT_EQ(
        ConvertFile("/dev/zero", m_dir.file("zero.txt"), Options(Direction::HtmlToText), m_state)
            .nulOffset,
        0u);
}

TEST_F(StreamingFiles, ANamedPipeIsReadToItsEnd) {
    const std::string fifo = m_dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string bytes = "<p>one</p>\r\n" + std::string(100000, 'y') + "\n";
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    });
    const std::string error = Error(fifo, m_dir.file("pipe.txt"));
    writer.join();
    ASSERT_EQ(error, "");
    EXPECT_EQ(m_dir.read("pipe.txt"), "one\r\n" + std::string(100000, 'y') + "\r\n");
}

// A source that opens but cannot be read fails with the open error after the target was
// begun: the earlier target must stay as it was and nothing new may be left behind.
TEST_F(StreamingFiles, AReadErrorKeepsTheEarlierTarget) {
    m_dir.write("out.txt", "earlier\r\n");
    try {
        ConvertFile("/proc/self/mem", m_dir.file("out.txt"), Options(Direction::HtmlToText),
                    m_state);
        FAIL() << "reading /proc/self/mem from its start succeeded";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.ErrorKind(), ConvertError::Kind::CannotOpen);
        EXPECT_EQ(e.Path(), "/proc/self/mem");
        EXPECT_NE(e.ErrorNumber(), 0);
    }
    EXPECT_EQ(m_dir.read("out.txt"), "earlier\r\n");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(StreamingFiles, AnUnopenableSourceIsReportedBeforeAnythingIsCreated) {
    try {
        ConvertFile(m_dir.file("missing.htm"), m_dir.file("missing.txt"),
                    Options(Direction::HtmlToText), m_state);
        FAIL() << "a missing source converted";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.ErrorKind(), ConvertError::Kind::CannotOpen);
        EXPECT_EQ(e.ErrorNumber(), ENOENT);
    }
    EXPECT_EQ(Entries(), 0u);
    EXPECT_EQ(Error(m_dir.path(), m_dir.file("folder.txt")), "不能打开文件 " + m_dir.path());
    EXPECT_EQ(Entries(), 0u);
}

// What a caller learned of a source stands in for a look of its own; a source that changed
// since is still read whole as it is now, and facts of another path are not used.
TEST_F(StreamingFiles, KnownSourceFactsGiveTheSameResult) {
    const std::string page = "<p>one</p>\n<b>two</b> three\n";
    m_dir.write("a.html", page);
    ASSERT_EQ(Error(m_dir.file("a.html"), m_dir.file("reference.txt")), "");
    const std::string reference = m_dir.read("reference.txt");
    struct stat st {};
    ASSERT_EQ(::stat(m_dir.file("a.html").c_str(), &st), 0);
    struct Row {
        const char* name;
        std::string path;
        std::uint64_t size;
    };
    const Row rows[] = {
        {"as it is", m_dir.file("a.html"), page.size()},
        {"grown since", m_dir.file("a.html"), 3},
        {"shrunk since", m_dir.file("a.html"), page.size() + 1000},
        {"another path", m_dir.file("b.html"), 1},
    };
    for (const Row& row : rows) {
        m_state.KnownSource = platform::KnownFile{row.path, static_cast<std::uint64_t>(st.st_dev),
                                                  static_cast<std::uint64_t>(st.st_ino), row.size};
        EXPECT_EQ(Error(m_dir.file("a.html"), m_dir.file("a.txt")), "") << row.name;
        EXPECT_EQ(m_dir.read("a.txt"), reference) << row.name;
        EXPECT_FALSE(m_state.KnownSource) << row.name << ": used once";
    }

    // The known file is the target: refused as the source itself.
    m_state.KnownSource =
        platform::KnownFile{m_dir.file("a.html"), static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino), page.size()};
    try {
        ConvertFile(m_dir.file("a.html"), m_dir.file("a.html"), Options(Direction::HtmlToText),
                    m_state);
        FAIL() << "the source overwrote itself";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.ErrorKind(), ConvertError::Kind::OverwriteSource);
    }
    EXPECT_EQ(m_dir.read("a.html"), page);

    // A folder put where the file was: reading fails, and nothing is left behind.
    const size_t before = Entries();
    std::filesystem::create_directory(m_dir.file("gone.html"));
    m_state.KnownSource =
        platform::KnownFile{m_dir.file("gone.html"), static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino), page.size()};
    try {
        ConvertFile(m_dir.file("gone.html"), m_dir.file("gone.txt"), Options(Direction::HtmlToText),
                    m_state);
        FAIL() << "a folder converted";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.ErrorKind(), ConvertError::Kind::CannotOpen);
        EXPECT_EQ(e.ErrorNumber(), EISDIR);
    }
    EXPECT_EQ(Entries(), before + 1) << "only the folder itself is new";
}

// With LineEnd::Lf every CR LF of the result is LF alone and nothing else changes, in either
// direction and with any step, whatever the size of the blocks the source comes in.
TEST(StreamLineEnds, LfReplacesEachCrLfOfTheResult) {
    struct Case {
        const char* name;
        Direction direction;
        std::string source;
        void (*steps)(OptionalSteps&);
    };
    const Case cases[] = {
        {"line rules", Direction::HtmlToText, "<p>a</p>\r\n<b>b\rc</b>\nd<br\r\n>e", nullptr},
        {"references that decode to CR and LF", Direction::HtmlToText,
         "<p>a&#13;&#10;b&#13;</p>\nc&#13;\n&#13;",
         [](OptionalSteps& s) { s.decodeEntities = true; }},
        {"layout", Direction::HtmlToText, "<h1>T</h1><pre>x\r\ny\rz</pre><ul><li>1<li>2</ul>",
         [](OptionalSteps& s) { s.layout = true; }},
        {"readable", Direction::HtmlToText, "<title>t</title><p>caf\xe9 &amp; th&eacute;</p>",
         TurnOnReadable},
        {"main content", Direction::HtmlToText,
         "<nav>menu</nav><article><h1>Title</h1><p>One, two, three, four, five.</p></article>",
         TurnOnMain},
        {"a page", Direction::TextToHtml, "a < b\r\n\r\nc\rd\ne", nullptr},
    };
    for (const Case& c : cases) {
        ConvertOptions crLf = Options(c.direction);
        if (c.steps != nullptr) c.steps(crLf.steps);
        ConvertOptions lf = crLf;
        lf.steps.lineEnd = LineEnd::Lf;
        for (const size_t blockSize : {size_t{1}, size_t{3}, kDefaultBlockSize}) {
            std::string expected = test::Streamed(c.source, crLf, blockSize);
            ASSERT_NE(expected.find("\r\n"), std::string::npos) << c.name;
            for (size_t at = 0; (at = expected.find("\r\n", at)) != std::string::npos;) {
                expected.erase(at, 1);  // what is left at `at` is the LF
            }
            EXPECT_EQ(test::Streamed(c.source, lf, blockSize), expected)
                << c.name << ", blocks of " << blockSize;
        }
    }
}

}  // namespace
}  // namespace lineshift
