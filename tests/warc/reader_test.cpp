// The WARC reader over archives made here: good ones in every packing, and damaged ones,
// whose bad records are reported at their offsets while the rest still converts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "convert/steps.h"
#include "tests/support/temp_dir.h"
#include "tests/warc/warc_builder.h"
#include "warc/page_reader.h"

namespace lineshift {
namespace {

using test::Gzip;
using test::HttpResponse;
using test::PageAbout;
using test::WarcRecord;

// Plain writes records as they are, GzipPerRecord makes each added record its own gzip member, and
// GzipWhole packs everything added before a flush into one member.
enum class Packing { Plain, GzipPerRecord, GzipWhole };

const char* PackingName(Packing packing) {
    switch (packing) {
        case Packing::Plain:
            return "plain";
        case Packing::GzipPerRecord:
            return "gzip per record";
        case Packing::GzipWhole:
            return "one gzip member";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

// A problem the reader must report: its exact byte offset in the file and a text its reason must
// contain.
struct ExpectedProblem {
    std::uint64_t offset;
    std::string reason;  // a part of the reason
};

// Builds an archive record by record in one packing and notes what reading it must give.
class Archive {
public:
    explicit Archive(Packing packing) : m_packing(packing) {}

    // A good response record of an HTML page about `word`.
    void Page(const std::string& word, std::string_view version = "WARC/1.0") {
        // Only Page records an expected URL, so in kCases only records added through Page may come
        // back as pages.
        Add(Response(word, version));
        m_pages.push_back("http://example.org/" + word);
    }
    // A record (or other bytes) packed as records are.
    std::uint64_t Add(const std::string& record) {
        // The offset is taken before the record goes in, so it is where the record starts. After
        // two plain records of 500 bytes each it is 1000, and under GzipWhole it is always 0.
        const std::uint64_t offset = Offset();
        if (m_packing == Packing::GzipPerRecord) {
            // The member is appended at once, so m_plain stays empty in this packing.
            m_bytes += Gzip(record);
        } else {
            // Plain and GzipWhole gather records in m_plain until Flush, which lets GzipWhole
            // compress them together.
            m_plain += record;
        }
        return offset;
    }
    // A record that must be reported with `reason`.
    void Bad(const std::string& record, const std::string& reason) {
        m_problems.push_back({Add(record), reason});
    }
    // Bytes put in as they are, even between gzip members; reported with `reason`.
    void Junk(const std::string& bytes, const std::string& reason) {
        // The offset is taken first. Under Plain it already counts the pending m_plain bytes,
        // which Flush then writes ahead of the junk, so the two agree.
        m_problems.push_back({Offset(), reason});
        // Flushing first puts the junk after every record added so far and, under GzipWhole,
        // outside their member.
        Flush();
        m_bytes += bytes;
    }
    // Bytes put in as they are that must not be reported.
    void Raw(const std::string& bytes) {
        Flush();
        m_bytes += bytes;
    }
    // Cuts the last `count` bytes of the file.
    void Cut(size_t count) {
        Flush();
        // This cuts packed bytes, so under GzipWhole it cuts the tail of the single member.
        // `count` must not exceed the bytes written.
        m_bytes.resize(m_bytes.size() - count);
    }
    // A problem expected where nothing is added by the calls above.
    void Expect(std::uint64_t offset, const std::string& reason) {
        m_problems.push_back({offset, reason});
    }

    std::string Bytes() {
        // Flushing makes the bytes complete; under GzipWhole, records added after this call would
        // start a second member.
        Flush();
        return m_bytes;
    }
    std::uint64_t Offset() const {
        // Inside one member, every record is at the member's offset.
        if (m_packing == Packing::GzipWhole) return 0;
        // Under Plain this is bytes flushed plus bytes pending; under GzipPerRecord m_plain is
        // empty and this is the size of the members so far.
        return m_bytes.size() + m_plain.size();
    }
    Packing PackingUsed() const { return m_packing; }
    const std::vector<std::string>& Pages() const { return m_pages; }
    const std::vector<ExpectedProblem>& Problems() const { return m_problems; }

    static std::string Response(const std::string& word, std::string_view version = "WARC/1.0") {
        // Passes nullptr as the Content-Length text, where WrongLength and the bad cases pass
        // their own, and declares charset=utf-8.
        return WarcRecord(
            "response", "http://example.org/" + word, "<urn:uuid:" + word + ">",
            HttpResponse("Content-Type: text/html; charset=utf-8\r\n", PageAbout(word)), nullptr,
            version);
    }

private:
    void Flush() {
        if (m_plain.empty()) return;
        // This is the only place GzipWhole's records get compressed, as one member for everything
        // pending.
        m_bytes += m_packing == Packing::GzipWhole ? Gzip(m_plain) : m_plain;
        m_plain.clear();
    }

    Packing m_packing;
    std::string m_bytes;
    std::string m_plain;  // what is not packed yet
    // URLs the reader must return, in this order.
    std::vector<std::string> m_pages;
    // Problems the reader must report, in this order.
    std::vector<ExpectedProblem> m_problems;
};

// A response record for `word` whose Content-Length says `delta` bytes more than its block.
std::string WrongLength(const std::string& word, long delta) {
    const std::string block = HttpResponse("Content-Type: text/html\r\n", PageAbout(word));
    // The length is the block's size plus `delta`, written as text: a 400-byte block with delta -7
    // gets Content-Length 393.
    const std::string length = std::to_string(static_cast<long>(block.size()) + delta);
    return WarcRecord("response", "http://example.org/" + word, "<urn:uuid:x>", block,
                      length.c_str());
}

// One scenario: the packings it runs under and a function that fills a new Archive with records
// and with what reading them must give.
struct ArchiveCase {
    const char* name;
    std::vector<Packing> packings;
    std::function<void(Archive&)> build;
};

const std::vector<Packing> kAll = {Packing::Plain, Packing::GzipPerRecord, Packing::GzipWhole};
// Packings where records are apart, so bytes can sit between them; under GzipWhole there is no
// such gap.
const std::vector<Packing> kPerRecord = {Packing::Plain, Packing::GzipPerRecord};

const char* CutShort(Packing packing) {
    // The expected reason names the layer where the end is met: the record under Plain, the gzip
    // data under either gzip packing.
    return packing == Packing::Plain ? "cut short by the end of the file" : "gzip data cut short";
}

const ArchiveCase kCases[] = {
    {"good records, other types passed over", kAll,
     [](Archive& a) {
         // None of these is a page: the warcinfo, request, metadata and revisit records, a
         // response holding a PNG and a response whose block is no HTTP response all pass without
         // a problem, so only alpha and beta come back.
         a.Add(WarcRecord("warcinfo", "", "<urn:uuid:info>", "software: test\r\n"));
         a.Page("alpha");
         a.Add(WarcRecord("request", "http://example.org/alpha", "<urn:uuid:r>",
                          "GET /alpha HTTP/1.1\r\n\r\n"));
         a.Add(WarcRecord("metadata", "http://example.org/alpha", "<urn:uuid:m>", "a: b\r\n"));
         a.Add(WarcRecord("revisit", "http://example.org/alpha", "<urn:uuid:v>",
                          "HTTP/1.1 304 Not Modified\r\n\r\n"));
         a.Add(WarcRecord("response", "http://example.org/p.png", "<urn:uuid:png>",
                          HttpResponse("Content-Type: image/png\r\n", "\x89PNG\r\n")));
         a.Add(WarcRecord("response", "dns:example.org", "<urn:uuid:dns>", "1.2.3.4\r\n"));
         a.Page("beta");
     }},
    {"WARC/1.1 records", kAll,
     [](Archive& a) {
         // Records with both version lines must be read as pages.
         a.Page("new", "WARC/1.1");
         a.Page("old");
     }},
    {"Content-Length too small", kAll,
     [](Archive& a) {
         a.Page("alpha");
         // Beta must be reported at its own offset, and gamma must still be found right after it.
         a.Bad(WrongLength("beta", -7), "does not end where its Content-Length");
         a.Page("gamma");
     }},
    {"Content-Length too large", kAll,
     [](Archive& a) {
         a.Page("alpha");
         // The length reaches 40 bytes into gamma, yet gamma must still come back and only one
         // problem be reported.
         a.Bad(WrongLength("beta", 40), "does not end where its Content-Length");
         a.Page("gamma");
     }},
    {"no Content-Length", kAll,
     [](Archive& a) {
         a.Page("alpha");
         // An empty length text must be reported as a missing Content-Length.
         a.Bad(WarcRecord("response", "http://example.org/beta", "<urn:uuid:b>",
                          HttpResponse("", PageAbout("beta")), ""),
               "no Content-Length");
         a.Page("gamma");
     }},
    {"Content-Length not a number", kAll,
     [](Archive& a) {
         a.Page("alpha");
         // 12x starts with digits, but as a whole it is no number and must be reported as bad.
         a.Bad(WarcRecord("response", "http://example.org/beta", "<urn:uuid:b>",
                          HttpResponse("", PageAbout("beta")), "12x"),
               "bad Content-Length");
         a.Page("gamma");
     }},
    {"junk between records", kPerRecord,
     [](Archive& a) {
         a.Page("alpha");
         // The reason depends on the layer that meets the junk: plain bytes that hold no record,
         // or bytes where a gzip member should start.
         a.Junk("this is no record\r\n\r\n",
                a.PackingUsed() == Packing::Plain ? "no WARC record here" : "not a gzip member");
         a.Page("gamma");
     }},
    {"junk inside one gzip member",
     {Packing::GzipWhole},
     [](Archive& a) {
         a.Page("alpha");
         // Inside the one member the junk is just more inflated data, reported like a record at
         // offset 0.
         a.Bad("this is no record\r\n\r\n", "no WARC record here");
         a.Page("gamma");
     }},
    {"blank lines between records", kPerRecord,
     [](Archive& a) {
         a.Page("alpha");
         // Blank lines between plain records must pass without a problem; the gzip run adds
         // nothing here and just reads two pages.
         if (a.PackingUsed() == Packing::Plain) a.Raw("\r\n\r\n");
         a.Page("gamma");
     }},
    {"file cut short in the last record", kAll,
     [](Archive& a) {
         a.Page("alpha");
         // The problem is expected before beta is added, so its offset is beta's start, or 0 under
         // GzipWhole. Cutting 30 bytes damages only beta, and alpha must still come back even when
         // the gzip member's tail is gone.
         a.Expect(a.Offset(), CutShort(a.PackingUsed()));
         a.Add(Archive::Response("beta"));
         a.Cut(30);
     }},
    {"not an archive",
     {Packing::Plain},
     [](Archive& a) { a.Bad(PageAbout("html"), "no WARC record here"); }},
};

// What one reader gave: page URLs in order, the problems it reported and the pages themselves.
struct ReadBack {
    std::vector<std::string> urls;
    std::vector<warc::Problem> problems;
    std::vector<warc::Page> pages;
};

ReadBack ReadAll(warc::PageReader& reader) {
    OptionalSteps steps;
    TurnOnReadable(steps);
    ReadBack back;
    // Next gives nothing once the archive ends; the problems are taken only after that, when every
    // record has been read.
    while (std::optional<warc::Page> page = reader.Next(steps)) {
        back.urls.push_back(page->url);
        back.pages.push_back(*page);
    }
    back.problems = reader.TakeProblems();
    // Damaged records are reported as problems, not as a read error, so the error number must stay
    // 0.
    EXPECT_EQ(reader.ErrorNumber(), 0);
    return back;
}

void Check(const ReadBack& back, const std::vector<std::string>& pages,
           const std::vector<ExpectedProblem>& problems) {
    EXPECT_EQ(back.urls, pages);
    // The counts must match before problems are paired by index. An offset must be equal, while a
    // reason need only contain the expected text.
    ASSERT_EQ(back.problems.size(), problems.size());
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(back.problems[i].offset, problems[i].offset) << back.problems[i].reason;
        EXPECT_NE(back.problems[i].reason.find(problems[i].reason), std::string::npos)
            << back.problems[i].reason << " lacks " << problems[i].reason;
    }
    for (const warc::Page& page : back.pages) {
        const std::string word = page.url.substr(page.url.rfind('/') + 1);
        EXPECT_NE(page.text.find("This page is about " + word + "."), std::string::npos)
            << page.text;
        EXPECT_EQ(page.text.find('\r'), std::string::npos);
    }
}

TEST(WarcReader, ReadsGoodRecordsAndReportsBadOnes) {
    // One temporary directory serves every case; the same file name is rewritten for each.
    const test::TempDir dir;
    for (const ArchiveCase& c : kCases) {
        for (const Packing packing : c.packings) {
            SCOPED_TRACE(std::string(c.name) + ", " + PackingName(packing));
            Archive archive(packing);
            c.build(archive);
            const std::string bytes = archive.Bytes();
            const std::vector<ExpectedProblem>& problems = archive.Problems();
            const std::vector<std::string>& pages = archive.Pages();

            // Each archive is read twice, from memory and from a file, and both reads must give
            // the same pages and problems.
            warc::PageReader inMemory;
            inMemory.OpenBytes(bytes);
            Check(ReadAll(inMemory), pages, problems);

            dir.write("archive.warc", bytes);
            warc::PageReader fromFile(dir.file("archive.warc"));
            Check(ReadAll(fromFile), pages, problems);
        }
    }
}

// Archives larger than the blocks the file is read in, with a bad record in the middle.
TEST(WarcReader, ReadsAcrossBlocks) {
    for (const Packing packing : kAll) {
        SCOPED_TRACE(PackingName(packing));
        Archive archive(packing);
        // 700 filler bytes in each response and each request make every pair over a kilobyte, so
        // the plain file must pass 4 MiB (4 << 20). The filler compresses well, so packed files
        // need only pass 20 KiB (20 << 10).
        const std::string filler(700, 'x');
        for (int i = 0; i < 3000; ++i) {
            // At 1777 a single bad record takes the place of a response and request pair. That
            // leaves 2999 pages, p0 to p2999 without p1777, and 5998 good records.
            if (i == 1777) {
                archive.Bad(WrongLength("bad", 3), "does not end");
                continue;
            }
            const std::string word = "p" + std::to_string(i);
            archive.Add(WarcRecord("response", "http://example.org/" + word, "<urn:uuid:x>",
                                   HttpResponse("Content-Type: text/html\r\n",
                                                "<p>" + filler + "</p>" + PageAbout(word))));
            archive.Add(WarcRecord("request", "http://example.org/" + word, "<urn:uuid:y>",
                                   "GET / HTTP/1.1\r\n\r\n" + filler));
        }
        const std::string bytes = archive.Bytes();
        ASSERT_GT(bytes.size(), packing == Packing::Plain ? size_t{4} << 20 : size_t{20} << 10);
        const test::TempDir dir;
        dir.write("big.warc", bytes);
        warc::PageReader reader(dir.file("big.warc"));
        const ReadBack back = ReadAll(reader);
        EXPECT_EQ(back.urls.size(), 2999U);
        ASSERT_EQ(back.problems.size(), 1U);
        // The one problem must sit at the offset Archive noted for the bad record, which under
        // GzipWhole is 0.
        EXPECT_EQ(back.problems[0].offset, archive.Problems()[0].offset);
        EXPECT_EQ(back.urls.back(), "http://example.org/p2999");
        // The bad record is not counted, only the 2999 responses and 2999 requests.
        EXPECT_EQ(reader.RecordsRead(), 5998U);
    }
}

// A member cut short or damaged inside an archive of a gzip member per record: that record is
// reported, the records after it convert.
TEST(WarcReader, DamagedGzipMembersAreSkipped) {
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;  // to the member of the second record
    };
    const Damage damages[] = {
        {"cut to half its size", [](std::string& m) { m.resize(m.size() / 2); }},
        {"bytes of its data changed",
         [](std::string& m) {
             // Flips bits in bytes 20 to 39, or fewer if the member is shorter.
             for (size_t i = 20; i < 40 && i < m.size(); ++i) m[i] = static_cast<char>(m[i] ^ 0x5a);
         }},
        {"its check sum wrong", [](std::string& m) { m[m.size() - 6] ^= 1; }},
        {"bytes put into its data", [](std::string& m) { m.insert(m.size() / 2, "junk"); }},
        {"its middle taken out", [](std::string& m) { m.erase(m.size() / 3, m.size() / 3); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each member is built alone, so the second starts at first.size(), where its problem must
        // be reported.
        const std::string first = Gzip(Archive::Response("alpha"));
        std::string second = Gzip(Archive::Response("beta"));
        damage.apply(second);
        const std::string bytes = first + second + Gzip(Archive::Response("gamma"));
        warc::PageReader reader;
        reader.OpenBytes(bytes);
        const ReadBack back = ReadAll(reader);
        // A wrong check sum is found only once the record was read whole: the page stays.
        const bool checkSum = std::string(damage.name) == "its check sum wrong";
        std::vector<std::string> expected = {"http://example.org/alpha"};
        if (checkSum) expected.emplace_back("http://example.org/beta");
        expected.emplace_back("http://example.org/gamma");
        EXPECT_EQ(back.urls, expected);
        ASSERT_FALSE(back.problems.empty());
        EXPECT_EQ(back.problems[0].offset, first.size());
        // Data that inflates to bytes that are no record may be reported as such.
        EXPECT_FALSE(back.problems[0].reason.empty());
        // Every problem must lie inside the damaged member, and reading must go on to the third.
        for (const warc::Problem& problem : back.problems) {
            EXPECT_GE(problem.offset, first.size());
            EXPECT_LT(problem.offset, first.size() + second.size());
        }
    }
}

}  // namespace
}  // namespace lineshift
