// The digests and texts written into WET and JSON Lines files.
#include "warc/digest.h"

#include <string>

#include <gtest/gtest.h>

#include "warc/convert_warc.h"
#include "warc/page_reader.h"

namespace lineshift {
namespace {

// Each byte becomes two lowercase hex digits, high nibble first: 0xda becomes "da".
std::string Hex(const std::array<std::uint8_t, 20>& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// FIPS 180 examples, fed whole and in pieces of every size up to 130 bytes.
TEST(WarcDigest, Sha1OfKnownTexts) {
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {std::string(64, 'x') + std::string(55, 'y'), nullptr},
    };
    for (const auto& c : cases) {
        warc::Sha1 whole;
        whole.Update(c.text);
        // The expected value comes from the single whole-text Update, so a case with no listed
        // digest still checks that the pieces agree with it.
        const std::string expected = Hex(whole.Finish());
        if (c.hex != nullptr) {
            EXPECT_EQ(expected, c.hex);
        }
        // The piece sizes tried are 1, 8, 15 and so on. For "abc", only 1 is tried, because 8
        // exceeds its size plus one. The empty text runs once with no Update call.
        for (size_t piece = 1; piece <= 130 && piece <= c.text.size() + 1; piece += 7) {
            // The million-byte text is fed only whole and one byte at a time.
            if (c.text.size() > 10000 && piece > 1) break;
            warc::Sha1 pieces;
            for (size_t at = 0; at < c.text.size(); at += piece) {
                pieces.Update(std::string_view(c.text).substr(at, piece));
            }
            EXPECT_EQ(Hex(pieces.Finish()), expected) << "pieces of " << piece;
        }
    }
}

TEST(WarcDigest, Base32AsRfc4648) {
    const struct {
        const char* text;
        const char* base32;
    } cases[] = {{"", ""},
                 {"f", "MY======"},
                 {"fo", "MZXQ===="},
                 {"foo", "MZXW6==="},
                 {"foob", "MZXW6YQ="},
                 {"fooba", "MZXW6YTB"},
                 {"foobar", "MZXW6YTBOI======"}};
    for (const auto& c : cases) {
        const std::string text = c.text;
        // The output is padded with "=" to a multiple of 8. "f", one byte, gives 2 letters and 6
        // "=".
        EXPECT_EQ(warc::Base32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                  c.base32);
    }
    // The digest is "sha1:" followed by the Base32 of the 20-byte SHA-1. 160 bits make exactly 32
    // letters, so there is no padding.
    EXPECT_EQ(warc::Sha1Digest("abc"), "sha1:VGMT4NSHA2AWVOR6EVYXQUGCNSONBWE5");
}

TEST(WarcText, JsonStringsAreEscapedAndUtf8) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext\r\ttab", "\"line\\nnext\\r\\ttab\""},
        {std::string("nul\0bel\x07"
                     "esc\x1b"
                     " del\x7f",
                     17),
         "\"nul\\u0000bel\\u0007esc\\u001b del\\u007f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"lone \x80 byte", "\"lone \xef\xbf\xbd byte\""},
        {"overlong \xc0\x80", "\"overlong \xef\xbf\xbd\xef\xbf\xbd\""},
        {"surrogate \xed\xa0\x80", "\"surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"past U+10FFFF \xf4\x90\x80\x80",
         "\"past U+10FFFF \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"cut \xe2\x82", "\"cut \xef\xbf\xbd\""},
        {"cut \xe2\x82 then", "\"cut \xef\xbf\xbd then\""},
    };
    for (const auto& c : cases) {
        std::string out;
        warc::AppendJsonString(out, c.text);
        EXPECT_EQ(out, c.json);
    }
}

TEST(WarcText, LineFeedsReplaceCrLf) {
    const struct {
        std::string text;
        std::string lf;
    } cases[] = {{"", ""},
                 {"a\r\nb\r\n", "a\nb\n"},
                 {"no end", "no end"},
                 {"\r\r\n\n", "\r\n\n"},
                 {"lone\rcr", "lone\rcr"}};
    for (const auto& c : cases) {
        std::string text = c.text;
        // Only CR LF pairs change. In "\r\r\n\n" the first lone CR stays.
        warc::ToLineFeeds(text);
        EXPECT_EQ(text, c.lf);
    }
}

TEST(WarcText, NamesOfTheTextFiles) {
    const struct {
        const char* name;
        warc::TextFormat format;
        const char* text;
    } cases[] = {
        {"crawl.warc.gz", warc::TextFormat::Wet, "crawl.warc.wet.gz"},
        {"crawl.warc", warc::TextFormat::Wet, "crawl.warc.wet.gz"},
        {"crawl.warc.gz", warc::TextFormat::Jsonl, "crawl.warc.jsonl"},
        {"crawl.warc", warc::TextFormat::Jsonl, "crawl.warc.jsonl"},
        {".gz", warc::TextFormat::Wet, ".gz.wet.gz"},
    };
    // A trailing ".gz" is dropped before ".wet.gz" or ".jsonl" is appended, but a name that is
    // only ".gz" keeps it.
    for (const auto& c : cases) EXPECT_EQ(warc::TextFileName(c.name, c.format), c.text);
}

TEST(WarcText, RecordIdsAreNewVersion4Uuids) {
    const std::string a = warc::NewRecordId();
    const std::string b = warc::NewRecordId();
    EXPECT_NE(a, b);
    // The length is 47: 10 for "<urn:uuid:", 36 for the UUID and 1 for ">".
    ASSERT_EQ(a.size(), 47U) << a;
    EXPECT_TRUE(a.starts_with("<urn:uuid:")) << a;
    // Index 24 is the UUID's 15th character, its version digit, and index 29 is its variant digit.
    EXPECT_EQ(a[24], '4') << a;
    EXPECT_NE(std::string("89ab").find(a[29]), std::string::npos) << a;
    EXPECT_EQ(a.back(), '>');
}

}  // namespace
}  // namespace lineshift
