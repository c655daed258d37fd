/*
 * Checks three things: the name filter that picks pages or text files for each direction, the
 * recursive ListTree walk, and MakeFolders, which creates nested folders below an existing base.
 * TreeFixture builds one tree that holds hidden entries, links to folders and files, and a folder
 * named like a page. List turns the walk's result into relative paths in the order returned, and
 * it checks that each file's folder is the root joined with its relative folder. The other tests
 * make their own folders, and one of them closes a folder to reading.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/tree.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

TEST(MatchesDirectionFilter, ListsWhatTheWindowsFiltersList) {
    // Matching ignores case and looks only at the last extension, so x.y.html counts.
    for (const char* name :
         {"a.htm", "a.html", "a.shtm", "a.shtml", "B.HTM", "c.ShTmL", "x.y.html"}) {
        EXPECT_TRUE(cli::MatchesDirectionFilter(name, Direction::HtmlToText)) << name;
        EXPECT_FALSE(cli::MatchesDirectionFilter(name, Direction::TextToHtml)) << name;
    }
    for (const char* name : {"a.txt", "NOTES.TXT"}) {
        EXPECT_TRUE(cli::MatchesDirectionFilter(name, Direction::TextToHtml)) << name;
        EXPECT_FALSE(cli::MatchesDirectionFilter(name, Direction::HtmlToText)) << name;
    }
    // Names that extend an extension, add to it, or consist of nothing else match neither
    // direction.
    for (const char* name : {"a.htmlx", "a.ht", "html", "a.xhtml.bak", "a.txt~", "txt"}) {
        EXPECT_FALSE(cli::MatchesDirectionFilter(name, Direction::HtmlToText)) << name;
        EXPECT_FALSE(cli::MatchesDirectionFilter(name, Direction::TextToHtml)) << name;
    }
}

// A small tree with the entries a walk must skip: hidden files and folders, a link to a
// folder (that would loop), names the filter does not list, a folder named like a page.
class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"b.html", "A.HTM", "c.Shtml", "notes.txt", "page.htmlx", ".hidden.html",
              ".git/x.html", "sub/f.html", "sub/N.TXT", "sub/deeper/g.shtm", "z.html.d/h.htm"}) {
            m_dir.write(name, "x\n");
        }
        std::filesystem::create_directory(m_dir.file("folder.html"));
        // loop and sub/self are links to folders, which the walk must not enter; linked.html links
        // to a file and is listed, while the dangling link is not.
        std::filesystem::create_directory_symlink("sub", m_dir.file("loop"));
        std::filesystem::create_directory_symlink(".", m_dir.file("sub/self"));
        std::filesystem::create_symlink("b.html", m_dir.file("linked.html"));
        std::filesystem::create_symlink("missing.html", m_dir.file("dangling.html"));
    }

    std::vector<std::string> List(Direction direction) const {
        std::vector<std::string> paths;
        const cli::TreeListing listing = cli::ListTree(m_dir.path(), direction);
        // The streamed message is evaluated only when the check fails, so front() is read only
        // when errors is not empty.
        EXPECT_TRUE(listing.errors.empty()) << listing.errors.front().folder;
        for (const cli::TreeFile& f : listing.files) {
            EXPECT_EQ(f.folder,
                      m_dir.path() + (f.relativeFolder.empty() ? "" : "/") + f.relativeFolder);
            // Files at the root have an empty relative folder and show as their bare entry.
            paths.push_back(f.relativeFolder.empty() ? f.entry : f.relativeFolder + "/" + f.entry);
        }
        return paths;
    }

    test::TempDir m_dir;
};

TEST_F(TreeFixture, ListsTheFilteredFilesInSortedOrderWithoutHiddenEntriesOrLinkedFolders) {
    // Absent from the list: .hidden.html, .git, folder.html, page.htmlx, dangling.html and
    // everything under the folder links; z.html.d is walked as a folder.
    EXPECT_EQ(List(Direction::HtmlToText),
              (std::vector<std::string>{"A.HTM", "b.html", "c.Shtml", "linked.html",
                                        "sub/deeper/g.shtm", "sub/f.html", "z.html.d/h.htm"}));
    EXPECT_EQ(List(Direction::TextToHtml), (std::vector<std::string>{"notes.txt", "sub/N.TXT"}));
}

TEST(ListTree, AnUnreadableRootThrowsAndAnUnreadableSubfolderIsReported) {
    test::TempDir dir;
    // A missing root throws instead of being reported in the listing.
    EXPECT_THROW(cli::ListTree(dir.file("missing"), Direction::HtmlToText), std::system_error);
    // Permission bits do not stop root, so the rest of this test is skipped there.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder; run unprivileged to check this";
    dir.write("a.html", "a");
    dir.write("closed/b.html", "b");
    std::filesystem::permissions(dir.file("closed"), std::filesystem::perms::none);
    const cli::TreeListing listing = cli::ListTree(dir.path(), Direction::HtmlToText);
    ASSERT_EQ(listing.files.size(), 1u);
    EXPECT_EQ(listing.files[0].entry, "a.html");
    ASSERT_EQ(listing.errors.size(), 1u);
    // The closed folder is reported with its full path and EACCES, and the walk still lists the
    // readable file.
    EXPECT_EQ(listing.errors[0].folder, dir.file("closed"));
    EXPECT_EQ(listing.errors[0].errorNumber, EACCES);
}

TEST(MakeFolders, CreatesOnlyTheFoldersBelowTheBase) {
    test::TempDir dir;
    std::string failed;
    // The relative part can name several levels, and each one is created below the base.
    EXPECT_EQ(cli::MakeFolders(dir.path(), "a/b", failed), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b")));
    EXPECT_EQ(cli::MakeFolders(dir.path(), "a/b", failed), 0) << "existing folders are fine";
    EXPECT_EQ(cli::MakeFolders(dir.path(), "", failed), 0);

    // A missing base is not created, and `failed` names the first folder that could not be made.
    EXPECT_NE(cli::MakeFolders(dir.file("missing"), "x", failed), 0);
    EXPECT_EQ(failed, dir.file("missing/x"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

    dir.write("file", "");
    // A file in the way gives ENOTDIR, and `failed` names that file.
    EXPECT_EQ(cli::MakeFolders(dir.path(), "file/x", failed), ENOTDIR);
    EXPECT_EQ(failed, dir.file("file"));
}

}  // namespace
}  // namespace lineshift
