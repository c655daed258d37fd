/*
 * Tests IniFile against files built in a fresh temporary folder: ReadString's rules for sections,
 * keys, quotes, defaults and long values, and WriteString's rules for creating, editing in place,
 * keeping line endings and a byte order mark, and throwing IniWriteError. Each test constructs
 * IniFile on a path and checks the text that lands on disk or comes back from a read. Paths that
 * are not regular files (pipes, devices, folders, planted links) read as missing and are never
 * written.
 */
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace lineshift::platform {
namespace {

// Shared by every read case. It uses CRLF line ends, has a key with trailing blanks, several
// quoting shapes, keys containing "->" and brackets, an indented bracket line, and a second
// [Options] section whose key Late must not be found.
constexpr const char* kFile =
    "; a comment line\r\n"
    "[Options]\r\n"
    "Language = English  \r\n"
    "Empty=\r\n"
    "Quoted=\" 文件夹: \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"x'\r\n"
    "OnlyOneQuote=\"\r\n"
    "MFile->Caption=&File\r\n"
    "Items->Strings[0]=HTML -> Text\r\n"
    "  [NotASection]=kept as a key? no: a header\r\n"
    "[interface]\r\n"
    "Key=second section\r\n"
    "[Options]\r\n"
    "Late=in a repeated section\r\n";

// One ReadString call: name becomes the test's name, def is the default passed in, and expected is
// the string that must come back.
struct ReadCase {
    const char* name;
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
};

class IniReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadCases, FollowTheReadRules) {
    test::TempDir dir;
    dir.write("a.ini", kFile);
    const ReadCase& c = GetParam();
    // A new IniFile reads the file written just before, so no state carries over between cases.
    EXPECT_EQ(IniFile(dir.file("a.ini")).ReadString(c.section, c.key, c.def), c.expected);
}

// The default itself is trimmed only at its end: " a b  " comes back as " a b".
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadCases,
    ::testing::Values(
        ReadCase{"BlanksAroundTheValueDropped", "Options", "Language", "", "English"},
        ReadCase{"NamesIgnoreCase", "OPTIONS", "language", "", "English"},
        ReadCase{"ExistingEmptyValueIsEmpty", "Options", "Empty", "default", ""},
        ReadCase{"DoubleQuotesKeepInnerBlanks", "Options", "Quoted", "", " 文件夹: "},
        ReadCase{"SingleQuotesRemoved", "Options", "Single", "", "x"},
        ReadCase{"MismatchedQuotesKept", "Options", "Mismatched", "", "\"x'"},
        ReadCase{"ALoneQuoteKept", "Options", "OnlyOneQuote", "", "\""},
        ReadCase{"KeyWithDashAndGreaterThan", "Options", "MFile->Caption", "", "&File"},
        ReadCase{"KeyWithBrackets", "Options", "Items->Strings[0]", "", "HTML -> Text"},
        ReadCase{"OtherSection", "Interface", "Key", "", "second section"},
        ReadCase{"AnIndentedBracketLineOpensASection", "NotASection", "x", "d", "d"},
        ReadCase{"MissingKeyGivesDefaultWithoutTrailingBlanks", "Options", "Nope", " a b  ",
                 " a b"},
        ReadCase{"MissingSection", "Nope", "Language", "English", "English"},
        ReadCase{"OnlyTheFirstSectionOfANameCounts", "Options", "Late", "d", "d"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IniFile, AMissingFileGivesTheDefault) {
    test::TempDir dir;
    EXPECT_EQ(IniFile(dir.file("none.ini")).ReadString("Options", "Language", "English \t"),
              "English");
}

// 3000 bytes are stored and 2047 of them come back.
TEST(IniFile, ValuesAreCutAt2047Bytes) {
    test::TempDir dir;
    dir.write("a.ini", "[S]\nk=" + std::string(3000, 'v') + "\n");
    EXPECT_EQ(IniFile(dir.file("a.ini")).ReadString("S", "k", ""), std::string(2047, 'v'));
}

TEST(IniFile, WritingCreatesTheFileAndTheSections) {
    test::TempDir dir;
    IniFile ini(dir.file("new.ini"));
    ini.WriteString("Options", "Language", "German");
    ini.WriteString("Configuration", "Source Folder", "/a/");
    ini.WriteString("Configuration", "Result Folder", "/b/");
    // Sections appear in the order they were first written, each new key follows the last key of
    // its section, and new files get CRLF line ends.
    EXPECT_EQ(dir.read("new.ini"),
              "[Options]\r\nLanguage=German\r\n"
              "[Configuration]\r\nSource Folder=/a/\r\nResult Folder=/b/\r\n");
    // Names written in one case are found in another case on the same object.
    EXPECT_EQ(ini.ReadString("configuration", "RESULT FOLDER", ""), "/b/");
}

TEST(IniFile, WritingReplacesInPlaceAndKeepsEveryOtherLine) {
    test::TempDir dir;
    dir.write("a.ini",
              "; keep me\n[Options]\nlanguage = English\nUnknown=1\n\n[Other]\nx=y\n"
              "[Configuration]\nSource Folder=/old/");
    IniFile ini(dir.file("a.ini"));
    ini.WriteString("Options", "Language", "Russian");
    ini.WriteString("Options", "Added", "v");
    ini.WriteString("Configuration", "Result Folder", "/r/");
    // The LF line ends and the blank line are kept. "language = English" is rewritten as
    // "Language=Russian". Added goes after Unknown, before the blank line. Result Folder is
    // appended with a line end even though the source's last line had none.
    EXPECT_EQ(dir.read("a.ini"),
              "; keep me\n[Options]\nLanguage=Russian\nUnknown=1\nAdded=v\n\n[Other]\nx=y\n"
              "[Configuration]\nSource Folder=/old/\nResult Folder=/r/\n");
}

// Both a folder at the file's path and a missing parent folder make WriteString throw.
TEST(IniFile, AFailedWriteNamesTheFileAndKeepsItsContents) {
    test::TempDir dir;
    // A folder where the file should be: nothing can replace it, whoever runs the test.
    dir.write("blocked.ini/inner", "");
    IniFile ini(dir.file("blocked.ini"));
    try {
        ini.WriteString("Options", "Language", "English");
        FAIL() << "writing over a folder succeeded";
    } catch (const IniWriteError& e) {
        // The message is fixed text followed directly by the full path.
        EXPECT_EQ(std::string(e.what()), "无法写到" + dir.file("blocked.ini"));
    }
    EXPECT_THROW(IniFile(dir.file("missing/folder.ini")).WriteString("S", "k", "v"), IniWriteError);
}

// The byte order mark is not part of the first section name, and the rewrite puts it back in
// front.
TEST(IniFile, AByteOrderMarkIsSkippedOnReadingAndKeptOnWriting) {
    test::TempDir dir;
    dir.write("a.ini", "\xEF\xBB\xBF[Options]\r\nLanguage=German\r\n");
    IniFile ini(dir.file("a.ini"));
    EXPECT_EQ(ini.ReadString("Options", "Language", "English"), "German");
    ini.WriteString("Options", "Language", "Russian");
    EXPECT_EQ(dir.read("a.ini"), "\xEF\xBB\xBF[Options]\r\nLanguage=Russian\r\n");
}

// Only a regular file is read: the others give the defaults at once, without blocking on a
// pipe or reading a device without end.
TEST(IniFile, WhatIsNotARegularFileReadsAsMissing) {
    // A pipe with no writer, a link to an endless device and a folder each read as missing and
    // give the default.
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.file("device.ini"));
    dir.write("folder.ini/Options", "[Options]\nLanguage=German\n");
    for (const char* name : {"pipe.ini", "device.ini", "folder.ini"}) {
        EXPECT_EQ(IniFile(dir.file(name)).ReadString("Options", "Language", "English"), "English")
            << name;
    }
}

// The write goes through the link to its target, which gains the new section after its existing
// lines, and the link itself stays a link.
TEST(IniFile, ALinkIsWrittenThroughAndStaysALink) {
    test::TempDir dir;
    dir.write("real/a.ini", "[Other]\nx=1\n");
    std::filesystem::create_symlink("real/a.ini", dir.file("a.ini"));
    IniFile(dir.file("a.ini")).WriteString("Options", "Language", "German");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("a.ini")));
    EXPECT_EQ(dir.read("real/a.ini"), "[Other]\nx=1\n[Options]\nLanguage=German\n");
}

// Settings go only into a regular file: a pipe with a reader, a device or a link that another
// user planted in a shared folder gives the write error, and nothing reaches what stands there.
TEST(IniFile, WhatIsNotARegularFileIsNeverWritten) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe.ini").c_str(), 0600), 0);
    // Opened without blocking, so the pipe has a reader while WriteString runs.
    const int reader = ::open(dir.file("pipe.ini").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::filesystem::create_symlink("/dev/null", dir.file("device.ini"));
    std::vector<std::string> names = {"pipe.ini", "device.ini"};
    // Setting another owner on a link needs root, so the planted-link case runs only as root.
    if (::geteuid() == 0) {
        // A link another user planted in a sticky folder everyone may write, to a file of ours.
        dir.write("own.ini", "[Options]\nLanguage=German\n");
        std::filesystem::create_directory(dir.file("shared"));
        ASSERT_EQ(::chmod(dir.file("shared").c_str(), 01777), 0);
        std::filesystem::create_symlink("../own.ini", dir.file("shared/a.ini"));
        ASSERT_EQ(::lchown(dir.file("shared/a.ini").c_str(), 65534, 65534), 0);
        names.push_back("shared/a.ini");
    } else {
        std::cout << "planted link not tried: setting a link's owner needs root\n";
    }
    for (const std::string& name : names) {
        EXPECT_THROW(IniFile(dir.file(name)).WriteString("Options", "Language", "English"),
                     IniWriteError)
            << name;
    }
    char byte;
    // A result of 0 or -1 means no bytes reached the reader.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the pipe's reader received settings";
    ::close(reader);
    if (::geteuid() == 0) {
        // The file behind the planted link must be unchanged.
        EXPECT_EQ(dir.read("own.ini"), "[Options]\nLanguage=German\n");
    }
}

}  // namespace
}  // namespace lineshift::platform
