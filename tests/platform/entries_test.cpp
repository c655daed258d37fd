/*
 * Tests the platform's path and file-entry helpers and the conversion's option and result-path
 * rules. EntriesFixture builds a temporary folder holding a file, a folder, links to each, a
 * dangling link and a loop of links before each test. The tests then check how LookAt,
 * LookAtEntry, LinkDestination, ResolvedPath and ReadFolderNames treat those entries. Plain tests
 * cover the trailing separator, the running program's own path, OptionsFor and ResultPath.
 */
#include "platform/entries.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "convert/run.h"
#include "platform/path.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

// A "/" is appended only when the text does not already end in one: empty text becomes "/", and a
// doubled separator stays as it is.
TEST(PathText, TrailingSeparator) {
    struct Case {
        const char* folder;
        const char* withSeparator;
    };
    for (const Case& c : {Case{"", "/"}, Case{"/", "/"}, Case{"a", "a/"}, Case{"a/", "a/"},
                          Case{"a//", "a//"}, Case{"/x/y", "/x/y/"}}) {
        EXPECT_EQ(platform::WithTrailingSeparator(c.folder), c.withSeparator) << c.folder;
    }
}

// A file, a folder, a link to each, a dangling link and a loop of links.
class EntriesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("file", "12345");
        std::filesystem::create_directory(m_dir.file("folder"));
        // Link targets are relative to the link's folder, so "to-link" is a chain of two links
        // ending at "file".
        std::filesystem::create_symlink("file", m_dir.file("to-file"));
        std::filesystem::create_symlink("to-file", m_dir.file("to-link"));
        std::filesystem::create_directory_symlink("folder", m_dir.file("to-folder"));
        std::filesystem::create_symlink("folder/missing", m_dir.file("dangling"));
        // loop-a and loop-b point at each other, so a chain through them never ends.
        std::filesystem::create_symlink("loop-b", m_dir.file("loop-a"));
        std::filesystem::create_symlink("loop-a", m_dir.file("loop-b"));
    }

    test::TempDir m_dir;
};

// Both calls return 0 or an errno value. LookAt reports what a link points at, while LookAtEntry
// reports the entry itself.
TEST_F(EntriesFixture, LookAtFollowsLinksAndLookAtEntryDoesNot) {
    platform::EntryFacts file;
    ASSERT_EQ(platform::LookAt(m_dir.file("file"), file), 0);
    EXPECT_TRUE(file.regular);
    EXPECT_FALSE(file.folder || file.link);
    EXPECT_EQ(file.size, 5u);

    // Following the two-link chain gives the same device and inode as the file.
    platform::EntryFacts followed;
    ASSERT_EQ(platform::LookAt(m_dir.file("to-link"), followed), 0);
    EXPECT_TRUE(followed.regular);
    EXPECT_EQ(followed.device, file.device);
    EXPECT_EQ(followed.inode, file.inode);

    platform::EntryFacts link;
    ASSERT_EQ(platform::LookAtEntry(m_dir.file("to-folder"), link), 0);
    EXPECT_TRUE(link.link);
    EXPECT_FALSE(link.folder);
    // Following the same link reports the folder it points at.
    ASSERT_EQ(platform::LookAt(m_dir.file("to-folder"), link), 0);
    EXPECT_TRUE(link.folder);

    platform::EntryFacts missing;
    // The link's target is missing, so only the call that does not follow it succeeds.
    EXPECT_EQ(platform::LookAt(m_dir.file("dangling"), missing), ENOENT);
    EXPECT_EQ(platform::LookAtEntry(m_dir.file("dangling"), missing), 0);
    // A path that goes through a regular file as if it were a folder fails with ENOTDIR.
    EXPECT_EQ(platform::LookAt(m_dir.file("file/x"), missing), ENOTDIR);
}

TEST_F(EntriesFixture, LinkDestinationFollowsTheChainToItsEnd) {
    // The expectations start from the canonical temporary path, since the results are fully
    // resolved absolute paths.
    const std::string real = std::filesystem::canonical(m_dir.path()).string();
    EXPECT_EQ(platform::LinkDestination(m_dir.file("to-link")), real + "/file");
    // A dangling chain still resolves to the path it names.
    EXPECT_EQ(platform::LinkDestination(m_dir.file("dangling")), real + "/folder/missing");
    EXPECT_EQ(platform::LinkDestination(m_dir.file("file")), real + "/file");
    // A loop yields an empty string.
    EXPECT_EQ(platform::LinkDestination(m_dir.file("loop-a")), "") << "a chain that never ends";
    // The link is followed and "new/.." folds away, although "new" and "x" do not exist.
    EXPECT_EQ(platform::ResolvedPath(m_dir.file("to-folder/new/../x")), real + "/folder/x");
}

TEST_F(EntriesFixture, ReadFolderNamesListsEveryNameOrNone) {
    const auto names = platform::ReadFolderNames(m_dir.path());
    ASSERT_TRUE(names);
    // "." and ".." are listed too.
    EXPECT_EQ(*names, (std::set<std::string>{".", "..", "file", "folder", "to-file", "to-link",
                                             "to-folder", "dangling", "loop-a", "loop-b"}));
    // A missing path or a regular file gives no set at all rather than an empty one.
    EXPECT_FALSE(platform::ReadFolderNames(m_dir.file("missing")));
    EXPECT_FALSE(platform::ReadFolderNames(m_dir.file("file")));
}

TEST(ProgramFilePath, NamesTheRunningTestProgram) {
    const std::string path = platform::ProgramFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // NameOf gives the last path component: the name of this test program.
    EXPECT_EQ(platform::NameOf(path), "lineshift_platform_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// What a file converts with: the caption and the charset are named only in pages.
TEST(OptionsFor, NamesCaptionAndCharsetOnlyInPages) {
    OptionalSteps steps;
    steps.escape = true;
    const ConvertOptions page =
        OptionsFor(Direction::TextToHtml, "notes.v2.txt", "My caption", "koi8-r", steps);
    EXPECT_EQ(page.direction, Direction::TextToHtml);
    EXPECT_EQ(page.baseName, "notes");
    EXPECT_EQ(page.caption, "My caption");
    EXPECT_EQ(page.charset, "koi8-r");
    EXPECT_TRUE(page.steps.escape);

    const ConvertOptions text =
        OptionsFor(Direction::HtmlToText, "index.html", "My caption", "koi8-r", {});
    EXPECT_EQ(text.baseName, "index");
    // Text output ignores the caption and the charset it was given and keeps the defaults.
    EXPECT_EQ(text.caption, ConvertOptions().caption);
    EXPECT_EQ(text.charset, ConvertOptions().charset);
    // "-" gives an empty base name.
    EXPECT_EQ(OptionsFor(Direction::HtmlToText, "-", "", "", {}).baseName, "");
}

TEST(ResultPath, AddsOneSeparatorUnlessTheFolderEndsInOne) {
    // "a.b.html" keeps "a" and takes the extension of the direction's output.
    EXPECT_EQ(ResultPath("/out", "a.b.html", Direction::HtmlToText), "/out/a.txt");
    EXPECT_EQ(ResultPath("/out/", "a.txt", Direction::TextToHtml), "/out/a.html");
    // An empty folder turns into "/", as WithTrailingSeparator does.
    EXPECT_EQ(ResultPath("", "README", Direction::HtmlToText), "/.txt");
}

}  // namespace
}  // namespace lineshift
