// lineshift-cli --warc: web archives in, WET or JSON Lines out.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/warc/warc_builder.h"

namespace lineshift {
namespace {

using test::Gzip;
using test::HttpResponse;
using test::PageAbout;
using test::RunCli;
using test::WarcRecord;

// Builds one response record whose URL and record id both come from word, with an HTML body made
// by PageAbout.
std::string Response(const std::string& word) {
    return WarcRecord("response", "http://example.org/" + word, "<urn:uuid:" + word + ">",
                      HttpResponse("Content-Type: text/html\r\n", PageAbout(word)));
}

// Counts occurrences of part in text, overlapping ones included, because each search resumes one
// byte past the last match.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Each line must be a usage error with exactly this message. --warc needs --readable or --main,
// --warc-format needs --warc and takes only wet or jsonl, and --warc excludes -r, --detect-charset
// and standard input.
TEST(CliWarc, UsageErrors) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--warc", "a.warc"}, "--warc needs --readable or --main"},
        {{"--warc", "--layout", "a.warc"}, "--warc needs --readable or --main"},
        {{"--readable", "--warc-format=jsonl", "a.warc"}, "--warc-format needs --warc"},
        {{"--warc", "--readable", "--warc-format=xml", "a.warc"},
         "invalid format 'xml' for --warc-format (wet or jsonl)"},
        {{"--warc", "--readable", "-r", "a.warc"}, "choose one of --warc and -r"},
        {{"--warc", "--readable", "--detect-charset", "a.warc"},
         "choose one of --warc and --detect-charset"},
        {{"--warc", "--main", "-"}, "--warc reads files, not standard input"},
        {{"--warc", "--readable", "-H", "a.warc"}, "--decode-entities needs -t"},
    };
    for (const auto& c : cases) {
        const test::CliResult result = RunCli(c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.err, std::string("lineshift-cli: ") + c.message +
                                  "\nTry 'lineshift-cli --help' for more information.\n");
        EXPECT_EQ(result.out, "");
    }
}

// A gzip archive of two members and a plain archive each get a gzipped WET file beside them, named
// by adding .wet.gz. Each file holds one warcinfo record and one conversion record per response.
TEST(CliWarc, WritesAWetFileBesideEachArchive) {
    const test::TempDir dir;
    dir.write("a.warc.gz", Gzip(Response("alpha")) + Gzip(Response("beta")));
    dir.write("b.warc", Response("gamma"));
    const test::CliResult result =
        RunCli({"--warc", "--readable", dir.file("a.warc.gz"), dir.file("b.warc")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string a = test::Gunzip(dir.read("a.warc.wet.gz"));
    const std::string b = test::Gunzip(dir.read("b.warc.wet.gz"));
    EXPECT_EQ(Count(a, "WARC-Type: warcinfo\r\n"), 1U);
    EXPECT_EQ(Count(a, "WARC-Type: conversion\r\n"), 2U);
    EXPECT_NE(a.find("WARC-Refers-To: <urn:uuid:alpha>\r\n"), std::string::npos);
    EXPECT_NE(a.find("This page is about beta.\n"), std::string::npos);
    EXPECT_EQ(Count(b, "WARC-Type: conversion\r\n"), 1U);
    EXPECT_NE(b.find("WARC-Target-URI: http://example.org/gamma\r\n"), std::string::npos);
    EXPECT_NE(b.find("software: lineshift-cli "), std::string::npos);
}

// The middle gzip member is cut in half, and the plain archive has junk between two records. The
// run gives status 1 and names each fault with its byte offset, while the records around it still
// convert.
TEST(CliWarc, DamagedRecordsAreReportedAndTheRestConverts) {
    const test::TempDir dir;
    const std::string good = Gzip(Response("alpha"));
    std::string bad = Gzip(Response("beta"));
    bad.resize(bad.size() / 2);
    dir.write("c.warc.gz", good + bad + Gzip(Response("gamma")));
    const std::string junk = "no record here\r\n";
    dir.write("p.warc", Response("delta") + junk + Response("epsilon"));
    const test::CliResult result =
        RunCli({"--warc", "--main", "-j", "2", dir.file("c.warc.gz"), dir.file("p.warc")});
    EXPECT_EQ(result.status, 1);
    // The cut member starts right after the first, so its offset is good.size().
    EXPECT_NE(result.err.find("lineshift-cli: " + dir.file("c.warc.gz") + ": record at offset " +
                              std::to_string(good.size()) + ": "),
              std::string::npos)
        << result.err;
    // The junk starts right after delta's record, so its offset is that record's size.
    EXPECT_NE(result.err.find("lineshift-cli: " + dir.file("p.warc") + ": record at offset " +
                              std::to_string(Response("delta").size()) +
                              ": no WARC record here; skipped\n"),
              std::string::npos)
        << result.err;
    const std::string c = test::Gunzip(dir.read("c.warc.wet.gz"));
    EXPECT_NE(c.find("http://example.org/alpha"), std::string::npos);
    EXPECT_NE(c.find("http://example.org/gamma"), std::string::npos);
    // Nothing from the damaged beta member reaches the WET file.
    EXPECT_EQ(c.find("http://example.org/beta"), std::string::npos);
    const std::string p = test::Gunzip(dir.read("p.warc.wet.gz"));
    EXPECT_EQ(Count(p, "WARC-Type: conversion\r\n"), 2U);
}

// With jsonl and -o, the result is out/a.warc.jsonl, with one line per response and nothing beside
// the archive.
TEST(CliWarc, OutputFolderNoClobberAndMissingArchives) {
    const test::TempDir dir;
    dir.write("a.warc", Response("alpha"));
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    test::CliResult result = RunCli(
        {"--warc", "--readable", "--warc-format=jsonl", "-o", dir.file("out"), dir.file("a.warc")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(dir.exists("a.warc.jsonl"));
    const std::string jsonl = dir.read("out/a.warc.jsonl");
    EXPECT_EQ(jsonl.find("{\"url\":\"http://example.org/alpha\",\"date\":\"2024-05-01T12:00:00Z\","
                         "\"record_id\":\"<urn:uuid:alpha>\",\"title\":\"\",\"lang\":\"en\","
                         "\"charset\":\"utf-8\",\"text\":\""),
              0U)
        << jsonl;
    EXPECT_EQ(Count(jsonl, "\n"), 1U);

    // -n leaves an existing result as it is.
    dir.write("out/a.warc.jsonl", "mine");
    result = RunCli({"--warc", "--readable", "--warc-format=jsonl", "-n", "-o", dir.file("out"),
                     dir.file("a.warc")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "lineshift-cli: " + dir.file("out/a.warc.jsonl") + ": exists; not replaced\n");
    EXPECT_EQ(dir.read("out/a.warc.jsonl"), "mine");

    // A missing archive is reported; nothing is written for it.
    result = RunCli({"--warc", "--readable", dir.file("missing.warc")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "lineshift-cli: " + dir.file("missing.warc") + ": No such file or directory\n");
    EXPECT_FALSE(dir.exists("missing.warc.wet.gz"));

    // So is a missing output folder.
    result = RunCli({"--warc", "--readable", "-o", dir.file("nowhere"), dir.file("a.warc")});
    // A missing output folder fails the run with status 1, just as it does outside --warc.
    EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace lineshift
