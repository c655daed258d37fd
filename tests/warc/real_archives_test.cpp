// Archives made by real clients: Debian's wget fetching pages from a small local site, and
// warcio.js, an independent WARC library, which also reads back what lineshift-cli writes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/steps.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/warc/warc_builder.h"
#include "warc/page_reader.h"

namespace lineshift {
namespace {

// The command line program, used as the first word of the shell commands below.
const std::string kCli = LINESHIFT_CLI;
// The directory that holds serve.py and node/warcio_tool.mjs.
const std::string kTests = LINESHIFT_WARC_TESTS;

// A command line of `words` apart by spaces.
std::string Words(std::initializer_list<std::string> words) {
    // Nothing is quoted, so words such as && and 2>&1 act as shell syntax. An empty word leaves a
    // double space: {"a", "", "b"} gives "a  b".
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

bool HasProgram(const std::string& name) {
    int status = 0;
    // command -v exits 0 only when the shell finds the name. Its output is thrown away, and only
    // the status counts.
    test::CommandOutput("command -v " + name + " >/dev/null 2>&1", status);
    return status == 0;
}

// The little site of serve.py, up while the object lives. It prints its port once it
// listens; the site ends when its standard input is closed.
class Site {
public:
    Site() {
        int toChild[2];
        int fromChild[2];
        // O_CLOEXEC keeps these pipe ends from surviving exec, and dup2 gives descriptors 0 and 1
        // without that flag, so python3 keeps only its standard input and output. If either pipe
        // fails, the object has no process and an empty port.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        // In the child the pipes become standard input and output before python3 replaces it; if
        // exec fails, the child exits with 127.
        if (m_pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            const std::string script = kTests + "/serve.py";
            ::execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_input = toChild[1];
        // Reads the port one byte at a time up to the first newline. If the site never prints one,
        // end of file leaves the port empty or partial.
        std::string line;
        char c = 0;
        while (::read(fromChild[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(fromChild[0]);
        m_port = line;
    }
    ~Site() {
        // Closing the site's standard input is what ends it, so this must come before the wait, or
        // the wait would not return.
        if (m_input >= 0) ::close(m_input);
        if (m_pid > 0) test::WaitChild(m_pid);
    }
    // Copies are barred, since each would close the same descriptor and wait for the same process.
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    const std::string& Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    std::string m_port;
};

// Six paths, but only five are pages: /image.png must not come back as one.
const std::vector<std::string> kSitePaths = {"/plain.html",    "/chunked.html", "/gzipped.html",
                                             "/cyrillic.html", "/untyped",      "/image.png"};

std::vector<warc::Page> PagesOf(const std::string& path, std::vector<warc::Problem>& problems) {
    warc::PageReader reader(path);
    OptionalSteps steps;
    TurnOnReadable(steps);
    std::vector<warc::Page> pages;
    while (std::optional<warc::Page> page = reader.Next(steps)) pages.push_back(*page);
    EXPECT_EQ(reader.ErrorNumber(), 0);
    // The problems are taken after the last page, once the whole archive has been read.
    problems = reader.TakeProblems();
    return pages;
}

TEST(RealArchives, WgetArchivesOfALocalSite) {
    if (!HasProgram("wget"))
        GTEST_SKIP() << "wget is not installed; the wget archives are not tested";
    const test::TempDir dir;
    {
        // The site lives only in this block, so it is shut down before the archives are read.
        const Site site;
        ASSERT_FALSE(site.Port().empty()) << "the site did not start";
        std::string urls;
        for (const std::string& path : kSitePaths)
            urls.append(" http://127.0.0.1:").append(site.Port()).append(path);
        // The default run is compressed, and the other passes --no-warc-compression. The empty
        // option gives the name gz, the other gives plain, and wget's --warc-file name yields
        // gz.warc.gz and plain.warc, the files read below.
        for (const char* packing : {"", " --no-warc-compression"}) {
            const std::string name = *packing == '\0' ? "gz" : "plain";
            int status = 0;
            // -O /dev/null drops the downloaded files; only the WARC files are kept.
            test::CommandOutput(Words({"cd", dir.path(), "&& wget --no-config --no-proxy -q",
                                       "--tries=1 -O /dev/null --no-warc-keep-log",
                                       "--warc-file=" + name, packing, urls, "2>&1"}),
                                status);
            ASSERT_EQ(status, 0) << "wget" << packing;
        }
    }
    // The archive holds what the site sent, as sent.
    const std::string plain = dir.read("plain.warc");
    // The archive keeps the chunked framing, the gzip coding and the image as the site sent them,
    // so the reader has to undo them itself.
    EXPECT_NE(plain.find("Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_NE(plain.find("Content-Encoding: gzip"), std::string::npos);
    EXPECT_NE(plain.find("Content-Type: image/png"), std::string::npos);

    // The sentence each page's text must contain, keyed by URL path; /image.png has no entry.
    const std::map<std::string, std::string> expected = {
        {"/plain.html", "A plain page, sent whole."},
        {"/chunked.html", "Sent in chunks of a few bytes."},
        {"/gzipped.html", "Mit gzip gepackt: \xc3\xa4\xc3\xb6\xc3\xbc."},
        {"/cyrillic.html",
         "\xd0\xa2\xd0\xb5\xd0\xba\xd1\x81\xd1\x82 \xd0\xbd\xd0\xb0 "
         "\xd1\x80\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xbe\xd0\xbc."},
        {"/untyped", "Reconnue par ses premiers octets."},
    };
    for (const char* file : {"gz.warc.gz", "plain.warc"}) {
        SCOPED_TRACE(file);
        std::vector<warc::Problem> problems;
        const std::vector<warc::Page> pages = PagesOf(dir.file(file), problems);
        // The streamed message is built only when the check fails, so front() is called only on a
        // list that is not empty.
        EXPECT_TRUE(problems.empty()) << warc::ProblemText(problems.front());
        ASSERT_EQ(pages.size(), expected.size());
        std::set<std::string> ids;
        for (const warc::Page& page : pages) {
            const std::string path = page.url.substr(page.url.find('/', 7));
            ASSERT_EQ(expected.count(path), 1U) << page.url;
            EXPECT_NE(page.text.find(expected.at(path)), std::string::npos) << page.text;
            EXPECT_EQ(page.text.find('\r'), std::string::npos);
            EXPECT_TRUE(page.recordId.starts_with("<urn:uuid:")) << page.recordId;
            ids.insert(page.recordId);
            EXPECT_FALSE(page.date.empty());
            if (path == "/cyrillic.html") {
                EXPECT_EQ(page.charset, "windows-1251");
                EXPECT_EQ(page.charsetSource, "http");
                EXPECT_EQ(page.lang, "ru");
            }
        }
        // Every page must carry its own record id.
        EXPECT_EQ(ids.size(), pages.size());
    }

    // The command line writes both.
    int status = 0;
    // Both archives are converted in one run, which must exit 0 and print nothing. Each gets a
    // .wet.gz file named after it: gz.warc.gz gives gz.warc.wet.gz, and plain.warc gives
    // plain.warc.wet.gz.
    const std::string messages = test::CommandOutput(
        Words({kCli, "--warc --readable", dir.file("gz.warc.gz"), dir.file("plain.warc"), "2>&1"}),
        status);
    EXPECT_EQ(status, 0) << messages;
    EXPECT_EQ(messages, "");
    EXPECT_TRUE(dir.exists("gz.warc.wet.gz"));
    EXPECT_TRUE(dir.exists("plain.warc.wet.gz"));
}

// The fields of a line of warcio_tool.mjs: "name=value" apart by tabs.
std::vector<std::map<std::string, std::string>> Lines(const std::string& output) {
    std::vector<std::map<std::string, std::string>> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '\t');) {
            const size_t equals = part.find('=');
            fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
        lines.push_back(fields);
    }
    return lines;
}

// The pages warcio_tool.mjs wrote: URL, date and record id apart by tabs.
std::vector<std::vector<std::string>> Written(const std::string& output) {
    // One vector of tab-separated fields per line, in the order the tool printed the records.
    std::vector<std::vector<std::string>> pages;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '\t');) fields.push_back(part);
        pages.push_back(fields);
    }
    return pages;
}

TEST(RealArchives, WarcioWritesWhatWeReadAndReadsWhatWeWrite) {
    const std::string tool = kTests + "/node/warcio_tool.mjs";
    if (!HasProgram("node")) GTEST_SKIP() << "node is not installed; the warcio tests are skipped";
    if (::access((kTests + "/node/node_modules/warcio/package.json").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "warcio.js is not installed (scripts/deps.sh runs npm ci in "
                        "tests/warc/node); the warcio tests are skipped";
    }
    const std::map<std::string, std::string> texts = {
        {"http://example.org/one", "Written by warcio, read by Lineshift."},
        {"http://example.org/latin",
         "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
         "e."},
        {"http://example.org/xhtml", "Una p\xc3\xa1gina XHTML."},
    };
    // The latin page is expected as windows-1252, the other two as utf-8.
    const std::map<std::string, std::string> charsets = {
        {"http://example.org/one", "utf-8"},
        {"http://example.org/latin", "windows-1252"},
        {"http://example.org/xhtml", "utf-8"}};
    for (const char* packing : {"gzip", "plain"}) {
        SCOPED_TRACE(packing);
        const test::TempDir dir;
        // The archive is w.warc.gz for gzip and w.warc for plain. The outputs read below drop the
        // .gz, so both runs expect w.warc.wet.gz and w.warc.jsonl.
        const std::string archive =
            dir.file(std::string("w.warc") + (packing[0] == 'g' ? ".gz" : ""));
        int status = 0;
        const std::vector<std::vector<std::string>> written =
            Written(test::CommandOutput(Words({"node", tool, "write", archive, packing}), status));
        ASSERT_EQ(status, 0);
        ASSERT_EQ(written.size(), 3U);

        // The first run writes the WET file and the second, with --warc-format=jsonl, the JSON
        // Lines file; 2>&1 binds only to the second command.
        const std::string messages =
            test::CommandOutput(Words({kCli, "--warc --main", archive, "&&", kCli,
                                       "--warc --main --warc-format=jsonl", archive, "2>&1"}),
                                status);
        ASSERT_EQ(status, 0) << messages;

        // The WET file, read by warcio.
        const auto records = Lines(
            test::CommandOutput(Words({"node", tool, "read", dir.file("w.warc.wet.gz")}), status));
        ASSERT_EQ(status, 0);
        // One warcinfo record comes first, then one conversion record per page in the order
        // written, so records[i + 1] pairs with written[i].
        ASSERT_EQ(records.size(), 4U);
        EXPECT_EQ(records[0].at("type"), "warcinfo");
        EXPECT_NE(records[0].at("text").find("software: lineshift-cli "), std::string::npos);
        std::set<std::string> ids = {records[0].at("record_id")};
        for (size_t i = 0; i < written.size(); ++i) {
            const auto& record = records[i + 1];
            const std::string& url = written[i][0];
            EXPECT_EQ(record.at("version"), "WARC/1.0");
            EXPECT_EQ(record.at("type"), "conversion");
            EXPECT_EQ(record.at("url"), url);
            EXPECT_EQ(record.at("date"), written[i][1]);
            // Each conversion must refer to the record id of the response warcio wrote.
            EXPECT_EQ(record.at("refers_to"), written[i][2]);
            EXPECT_EQ(record.at("content_type"), "text/plain");
            // The block digest written in the record must equal the one warcio computes, and the
            // stated length must equal the block's real length.
            EXPECT_EQ(record.at("block_digest"), record.at("computed_digest"));
            EXPECT_EQ(record.at("content_length"), record.at("block_length"));
            EXPECT_NE(record.at("text").find(texts.at(url)), std::string::npos)
                << record.at("text");
            // Looks for the two characters backslash and r in the tool's text field.
            EXPECT_EQ(record.at("text").find("\\r"), std::string::npos);
            ids.insert(record.at("record_id"));
        }
        // The warcinfo id and the three conversion ids must all differ.
        EXPECT_EQ(ids.size(), 4U);

        // The JSON Lines file, parsed by node.
        const auto objects = Lines(
            test::CommandOutput(Words({"node", tool, "jsonl", dir.file("w.warc.jsonl")}), status));
        ASSERT_EQ(status, 0);
        ASSERT_EQ(objects.size(), 3U);
        for (size_t i = 0; i < written.size(); ++i) {
            const auto& object = objects[i];
            const std::string& url = written[i][0];
            // The keys must come in exactly this order in every object.
            EXPECT_EQ(object.at("keys"), "url,date,record_id,title,lang,charset,text");
            EXPECT_EQ(object.at("url"), url);
            EXPECT_EQ(object.at("date"), written[i][1]);
            EXPECT_EQ(object.at("record_id"), written[i][2]);
            EXPECT_EQ(object.at("charset"), charsets.at(url));
            EXPECT_NE(object.at("text").find(texts.at(url)), std::string::npos);
            // Values here are JSON-quoted, so an empty title would read "" and the first title
            // reads "First page" with its quotes.
            EXPECT_NE(object.at("title"), "\"\"");
        }
        EXPECT_EQ(objects[0].at("lang"), "en");
        EXPECT_EQ(objects[1].at("lang"), "fr");
        EXPECT_EQ(objects[0].at("title"), "\"First page\"");
    }
}

}  // namespace
}  // namespace lineshift
