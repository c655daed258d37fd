#include "convert/charset.h"

#include <string>

#include <gtest/gtest.h>

#include "convert/decode.h"
#include "convert/stream.h"
#include "tests/convert/streamed.h"

namespace lineshift {
namespace {

struct DetectCase {
    std::string head;
    std::string from;
    std::string fallback;
    std::string name;
    std::string source;
};

void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.head.substr(0, 80)) << " from " << c.from;
}

class DetectCases : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectCases, ChoosesTheEncodingTheWayBrowsersDo) {
    const DetectCase& c = GetParam();
    const CharsetChoice choice = DetectCharset(c.head, c.from, c.fallback);
    EXPECT_EQ(choice.name, c.name);
    EXPECT_EQ(choice.source, c.source);
}

const std::string kFiller(1100, ' ');

INSTANTIATE_TEST_SUITE_P(
    Prescan, DetectCases,
    ::testing::Values(
        DetectCase{"\xEF\xBB\xBF<meta charset=koi8-r>", "latin1", "auto", "utf-8", "bom"},
        DetectCase{std::string("\xFE\xFF\0<", 4), "", "auto", "utf-16be", "bom"},
        DetectCase{std::string("\xFF\xFE<\0", 4), "", "auto", "utf-16le", "bom"},
        DetectCase{"<meta charset=koi8-r>", " Latin1 ", "auto", "windows-1252", "option"},
        DetectCase{"<meta charset=koi8-r>", "", "auto", "koi8-r", "meta"},
        DetectCase{"<META CharSet=\"Windows-1251\">", "", "auto", "windows-1251", "meta"},
        DetectCase{"<meta charset='shift_jis'>", "", "auto", "shift_jis", "meta"},
        DetectCase{"<meta/charset=ascii>", "", "auto", "windows-1252", "meta"},
        DetectCase{"<meta charset=utf-16le>", "", "auto", "utf-8", "meta"},
        DetectCase{"<meta charset=x-user-defined>", "", "auto", "windows-1252", "meta"},
        DetectCase{"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\">", "",
                   "auto", "euc-jp", "meta"},
        DetectCase{"<meta content='text/html; charset = \"gb2312\"' http-equiv=content-type>", "",
                   "auto", "gbk", "meta"},
        // A content charset counts only with the http-equiv beside it.
        DetectCase{"<meta content=\"text/html; charset=euc-jp\">", "", "auto", "utf-8", "fallback"},
        // Only the first of two same attributes counts.
        DetectCase{"<meta charset=koi8-r charset=latin2>", "", "auto", "koi8-r", "meta"},
        DetectCase{"<meta charset=nonsense><meta charset=latin2>", "", "auto", "iso-8859-2",
                   "meta"},
        DetectCase{"<!-- <meta charset=koi8-r> --><p>", "", "auto", "utf-8", "fallback"},
        DetectCase{"<!--><meta charset=koi8-r>", "", "auto", "koi8-r", "meta"},
        DetectCase{"<div title='<meta charset=koi8-r>'>", "", "windows-1251", "windows-1251",
                   "fallback"},
        DetectCase{"<metax charset=koi8-r><meta charset=latin2>", "", "auto", "iso-8859-2", "meta"},
        // Other tags' attributes are passed over whole, whatever their values hold.
        DetectCase{"<div title=<meta charset=koi8-r>>", "", "auto", "utf-8", "fallback"},
        DetectCase{"<a href='x>y' CLASS = \"<meta charset=latin2>\"><meta charset=koi8-r>", "",
                   "auto", "koi8-r", "meta"},
        DetectCase{"<p title=\"x><meta charset=koi8-r>", "", "auto", "utf-8", "fallback"},
        DetectCase{"</p x=1><!--- x ---><meta charset=koi8-r>", "", "auto", "koi8-r", "meta"},
        DetectCase{"<!-- x --<meta charset=koi8-r>", "", "auto", "utf-8", "fallback"},
        DetectCase{kFiller + "<meta charset=koi8-r>", "", "auto", "utf-8", "fallback"},
        DetectCase{"<meta charset=\"koi8-r", "", "auto", "utf-8", "fallback"},
        // Blanks around "=", an "=" that starts a name, a name cut by "/", a value ended by ">".
        DetectCase{"<meta CHARSET = KOI8-R>", "", "auto", "koi8-r", "meta"},
        DetectCase{"<meta =charset charset=koi8-r>", "", "auto", "koi8-r", "meta"},
        DetectCase{"<meta char/set=latin2 charset=koi8-r>", "", "auto", "koi8-r", "meta"},
        DetectCase{"<meta charset=koi8-r><meta charset=latin2>", "", "auto", "koi8-r", "meta"},
        DetectCase{"<meta charset=koi8-r", "", "auto", "utf-8", "fallback"},
        DetectCase{"<meta charset", "", "auto", "utf-8", "fallback"},
        DetectCase{"caf\xC3\xA9", "", "auto", "utf-8", "fallback"},
        DetectCase{"caf\xE9!", "", "auto", "windows-1252", "fallback"},
        DetectCase{"caf\xC3", "", "auto", "utf-8", "fallback"},
        DetectCase{"caf\xE9", "", "sjis", "shift_jis", "fallback"}));

// Read for the main content, a page is taken as it was saved: a declaration later than the
// first 1,024 bytes counts, and bytes that are valid UTF-8 beyond ASCII are UTF-8 whatever the
// page declares. A byte-order mark and a label given still win.
TEST(DetectCharsetForMainContent, TakesThePageAsItWasSaved) {
    const std::string utf8 = "<meta charset=gb2312><p>\xE4\xB8\xAD\xE6\x96\x87";
    const std::string gbk = "<meta charset=gb2312><p>\xD6\xD0\xCE\xC4";
    const DetectCase cases[] = {
        {utf8, "", "auto", "utf-8", "content"},
        {gbk, "", "auto", "gbk", "meta"},
        {"<meta charset=windows-1251><p>ASCII only", "", "auto", "windows-1251", "meta"},
        {"<meta charset=utf-8><p>caf\xC3\xA9", "", "auto", "utf-8", "meta"},
        {kFiller + "<meta charset=koi8-r>", "", "auto", "koi8-r", "meta"},
        {utf8, "gb2312", "auto", "gbk", "option"},
        {"\xEF\xBB\xBF" + gbk, "", "auto", "utf-8", "bom"},
    };
    for (const DetectCase& c : cases) {
        const CharsetChoice choice = DetectCharset(c.head, c.from, c.fallback, true);
        EXPECT_EQ(choice.name, c.name) << ::testing::PrintToString(c);
        EXPECT_EQ(choice.source, c.source) << ::testing::PrintToString(c);
        if (c.source == "content") {
            EXPECT_EQ(DetectCharset(c.head, c.from, c.fallback).source, "meta");
        }
    }
}

TEST(CharsetLabels, KnowsTheLabelsBrowsersKnow) {
    for (const char* label : {"utf8", "UTF-8", " latin1\t", "ascii", "cp1251", "sjis",
                              "ks_c_5601-1987", "x-mac-ukrainian", "unicode"}) {
        EXPECT_TRUE(IsKnownCharsetLabel(label)) << label;
    }
    for (const char* label : {"", "auto", "utf-7", "latin-1", "utf8x", "cp65001"}) {
        EXPECT_FALSE(IsKnownCharsetLabel(label)) << label;
    }
    EXPECT_EQ(EncodingForLabel("ISO-8859-1"), "windows-1252");
    EXPECT_EQ(EncodingForLabel("utf-16"), "utf-16le");
}

struct DecodeCase {
    std::string name;
    std::string in;
    std::string out;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name << ": " << ::testing::PrintToString(c.in);
}

class DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

// Each case is fed in blocks of every size: a sequence cut by a block's end decodes whole.
TEST_P(DecodeCases, DecodesToUtf8InBlocksOfAnySize) {
    const DecodeCase& c = GetParam();
    for (size_t blockSize = 1; blockSize <= std::max<size_t>(c.in.size(), 1); ++blockSize) {
        Utf8Decoder decoder(c.name);
        ASSERT_TRUE(decoder.Usable());
        std::string out;
        for (size_t at = 0; at < c.in.size(); at += blockSize) {
            decoder.Feed(std::string_view(c.in).substr(at, blockSize), out);
        }
        decoder.Finish(out);
        ASSERT_EQ(out, c.out) << "blocks of " << blockSize;

        // Decode hands valid UTF-8 back as it came, and anything else decoded.
        Utf8Decoder viewing(c.name);
        std::string joined;
        std::string scratch;
        for (size_t at = 0; at < c.in.size(); at += blockSize) {
            joined.append(viewing.Decode(std::string_view(c.in).substr(at, blockSize), scratch));
        }
        viewing.Finish(joined);
        ASSERT_EQ(joined, c.out) << "decoded in blocks of " << blockSize;
    }
}

// The UTF-8 of `in` decoded in blocks of `blockSize` up to its first U+0000: with Decode and
// a search, or with `toNul` by DecodeToNul alone, which must say where that NUL is.
std::string DecodedToNul(const std::string& name, std::string_view in, size_t blockSize,
                         bool toNul) {
    Utf8Decoder decoder(name);
    std::string joined;
    std::string scratch;
    for (size_t at = 0; at < in.size(); at += blockSize) {
        const std::string_view block = in.substr(at, blockSize);
        if (!toNul) {
            joined.append(decoder.Decode(block, scratch));
            continue;
        }
        const Utf8Decoder::Decoded decoded = decoder.DecodeToNul(block, scratch);
        if (decoded.nul != std::string_view::npos) {
            EXPECT_EQ(decoded.text.at(decoded.nul), '\0');
            EXPECT_EQ(decoded.text.find('\0'), decoded.nul);
            return joined.append(decoded.text.substr(0, decoded.nul));
        }
        EXPECT_EQ(decoded.text.find('\0'), std::string_view::npos);
        joined.append(decoded.text);
    }
    decoder.Finish(joined);
    return joined.substr(0, joined.find('\0'));
}

// DecodeToNul gives what Decode gives up to the first NUL character, with a NUL character put
// at the start, the middle or the end of each case, in blocks of every size.
TEST_P(DecodeCases, DecodeToNulEndsAtTheFirstNul) {
    const DecodeCase& c = GetParam();
    const size_t unit = std::string_view(c.name).starts_with("utf-16") ? 2 : 1;
    for (const size_t at : {size_t{0}, c.in.size() / 2 / unit * unit, c.in.size()}) {
        std::string in = c.in;
        in.insert(at, std::string(unit, '\0'));
        in += "<p>behind";
        for (size_t blockSize = 1; blockSize <= in.size(); ++blockSize) {
            ASSERT_EQ(DecodedToNul(c.name, in, blockSize, true),
                      DecodedToNul(c.name, in, blockSize, false))
                << "a NUL at " << at << ", blocks of " << blockSize;
        }
    }
}

// The single-byte encodings decoded here: every length around a run of 64 ASCII bytes, a byte
// above 0x7F at each position, decoded at once and a byte at a time.
TEST(SingleByteEncodings, DecodeEveryByteAlikeWhereverItStands) {
    for (const char* name : {"windows-1252", "x-user-defined"}) {
        for (size_t length = 0; length <= 140; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                std::string in(length, 'a');
                for (size_t k = 0; k < length; ++k) in[k] = static_cast<char>('0' + k % 64);
                if (at < length) in[at] = static_cast<char>(0x80 + (at + length) % 128);
                if (at + 9 < length) in[at + 9] = '\x9F';
                Utf8Decoder whole(name);
                std::string got;
                whole.Feed(in, got);
                Utf8Decoder bytewise(name);
                std::string want;
                for (const char c : in) bytewise.Feed(std::string_view(&c, 1), want);
                ASSERT_EQ(got, want) << name << ": " << ::testing::PrintToString(in);
            }
        }
    }
}

const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeCases,
    ::testing::Values(
        DecodeCase{"utf-8", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80",
                   "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
        // Bytes that start nothing, a sequence broken off, an overlong form, a surrogate and
        // a sequence cut by the end of the page each give U+FFFD; nothing is dropped.
        DecodeCase{"utf-8",
                   "a\x80"
                   "b\xE2\x82"
                   "c\xC0\xAF"
                   "d\xED\xA0\x80"
                   "e\xF0\x9F",
                   "a" + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d" + kFffd + kFffd + kFffd +
                       "e" + kFffd},
        DecodeCase{"windows-1252", "\x80\x81\xE9\x9F", "\xE2\x82\xAC\xC2\x81\xC3\xA9\xC5\xB8"},
        DecodeCase{"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2",
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        DecodeCase{"utf-16le", std::string("h\0\xAC\x20", 4), "h\xE2\x82\xAC"},
        DecodeCase{"utf-16be", std::string("\0h\xD8\x3D\xDE\x00\xDC\x00\0", 9),
                   "h\xF0\x9F\x98\x80" + kFffd + kFffd},
        DecodeCase{"shift_jis", "\x82\xA0x", "\xE3\x81\x82x"},
        DecodeCase{"x-user-defined", "a\x80", "a\xEF\x9E\x80"},
        DecodeCase{"replacement", "anything", kFffd}));

std::string Readable(const std::string& page, size_t blockSize, const std::string& from = "") {
    ConvertOptions options;
    options.steps.layout = true;
    options.steps.toUtf8 = true;
    options.steps.decodeEntities = true;
    options.steps.dropScripts = true;
    options.steps.fromCharset = from;
    return test::Streamed(page, options, blockSize);
}

TEST(ReadableText, IsUtf8WhateverThePageIsIn) {
    struct Case {
        std::string page;
        std::string from;
        std::string text;
    };
    // UTF-16 has NUL bytes, so these pages are read whole, not through the stream's NUL stop.
    const std::string utf16 = std::string("\xFF\xFE<\0p\0>\0\xE9\0 \0&\0a\0m\0p\0;\0", 22);
    const Case cases[] = {
        {"<meta charset=\"windows-1251\"><p>\xCF\xF0\xE8 &mdash; &eacute;</p>", "",
         "\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x80\x94 \xC3\xA9\r\n"},
        {"<p>caf\xE9</p>", "", "caf\xC3\xA9\r\n"},
        {"<p>caf\xE9</p>", "koi8-r", "caf\xD0\x98\r\n"},
        {"\xEF\xBB\xBF<p>x\xC3\xA9\xC3</p>", "latin1", "x\xC3\xA9\xEF\xBF\xBD\r\n"},
        // The text ends at its first NUL character; NUL bytes of UTF-16 are none.
        {utf16, "", "\xC3\xA9 &\r\n"},
        {std::string("<p>a\0b</p><p>c", 14), "", "a\r\n"},
    };
    for (const Case& c : cases) {
        for (size_t blockSize : {size_t{1}, size_t{7}, size_t{1} << 20}) {
            EXPECT_EQ(Readable(c.page, blockSize, c.from), c.text)
                << ::testing::PrintToString(c.page) << " in blocks of " << blockSize;
        }
    }
    // A UTF-16 page with its byte-order mark, fed to the converter directly.
    for (size_t blockSize : {size_t{1}, size_t{3}, size_t{64}}) {
        ConvertOptions options;
        options.steps.layout = options.steps.toUtf8 = options.steps.decodeEntities = true;
        ConversionState state;
        std::string out;
        StreamConverter converter(options, state, [&out](std::string_view piece) {
            out.append(piece);
            return true;
        });
        for (size_t at = 0; at < utf16.size(); at += blockSize) {
            ASSERT_TRUE(converter.Feed(std::string_view(utf16).substr(at, blockSize)));
        }
        ASSERT_TRUE(converter.Finish());
        EXPECT_EQ(out, "\xC3\xA9 &\r\n") << "blocks of " << blockSize;
    }
}

}  // namespace
}  // namespace lineshift
