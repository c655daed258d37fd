/*
 * Checks the source-name filter for each direction, the tree walk that lists the files a recursive
 * run converts, and the two folder makers. ListSources joins ListTree to IsSourceName for one
 * direction. TreeFixture builds a tree of files, hidden entries and links in SetUp, and List turns
 * the listing into paths relative to the root while checking each file's folder. MakeFolders and
 * MakeFolderPath answer with 0 or an error number.
 */
#include "platform/tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "convert/direction.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

// The files below `root` that a recursive run converts in `direction`.
platform::TreeListing ListSources(const std::string& root, Direction direction) {
    // The filter sees only an entry's name, so the direction is captured by value for each call.
    return platform::ListTree(
        root, [direction](std::string_view name) { return IsSourceName(name, direction); });
}

// Case does not matter, only the last extension counts and it must match whole, and a bare
// extension with no dot before it is no source.
TEST(IsSourceName, ListsWhatTheWindowsFiltersList) {
    for (const char* name :
         {"a.htm", "a.html", "a.shtm", "a.shtml", "B.HTM", "c.ShTmL", "x.y.html"}) {
        EXPECT_TRUE(IsSourceName(name, Direction::HtmlToText)) << name;
        EXPECT_FALSE(IsSourceName(name, Direction::TextToHtml)) << name;
    }
    for (const char* name : {"a.txt", "NOTES.TXT"}) {
        EXPECT_TRUE(IsSourceName(name, Direction::TextToHtml)) << name;
        EXPECT_FALSE(IsSourceName(name, Direction::HtmlToText)) << name;
    }
    for (const char* name : {"a.htmlx", "a.ht", "html", "a.xhtml.bak", "a.txt~", "txt"}) {
        EXPECT_FALSE(IsSourceName(name, Direction::HtmlToText)) << name;
        EXPECT_FALSE(IsSourceName(name, Direction::TextToHtml)) << name;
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
        // Neither folder link may be entered: through loop the sub files would appear twice, and
        // sub/self leads back into sub for ever.
        std::filesystem::create_directory_symlink("sub", m_dir.file("loop"));
        std::filesystem::create_directory_symlink(".", m_dir.file("sub/self"));
        // A link to a file is listed like the file; the dangling one is left out.
        std::filesystem::create_symlink("b.html", m_dir.file("linked.html"));
        std::filesystem::create_symlink("missing.html", m_dir.file("dangling.html"));
    }

    std::vector<std::string> List(Direction direction) const {
        std::vector<std::string> paths;
        const platform::TreeListing listing = ListSources(m_dir.path(), direction);
        // The message is built only when the check fails, so front() is read only when there is an
        // error.
        EXPECT_TRUE(listing.errors.empty()) << listing.errors.front().path;
        for (const platform::TreeFile& f : listing.files) {
            // At the root relativeFolder is empty and folder is the root itself, with no slash
            // after it.
            EXPECT_EQ(f.folder,
                      m_dir.path() + (f.relativeFolder.empty() ? "" : "/") + f.relativeFolder);
            paths.push_back(f.relativeFolder.empty() ? f.entry : f.relativeFolder + "/" + f.entry);
        }
        return paths;
    }

    test::TempDir m_dir;
};

TEST_F(TreeFixture, ListsTheFilteredFilesInSortedOrderWithoutHiddenEntriesOrLinkedFolders) {
    // Expected in byte order of the relative paths, capitals first; z.html.d is entered as a
    // folder, while folder.html, page.htmlx and the dot names are not listed.
    EXPECT_EQ(List(Direction::HtmlToText),
              (std::vector<std::string>{"A.HTM", "b.html", "c.Shtml", "linked.html",
                                        "sub/deeper/g.shtm", "sub/f.html", "z.html.d/h.htm"}));
    EXPECT_EQ(List(Direction::TextToHtml), (std::vector<std::string>{"notes.txt", "sub/N.TXT"}));
}

TEST(ListTree, AnUnreadableRootThrowsAndAnUnreadableSubfolderIsReported) {
    test::TempDir dir;
    // Checked before the skip, so a missing root throws for root too.
    EXPECT_THROW(ListSources(dir.file("missing"), Direction::HtmlToText), std::system_error);
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder; run unprivileged to check this";
    dir.write("a.html", "a");
    dir.write("closed/b.html", "b");
    std::filesystem::permissions(dir.file("closed"), std::filesystem::perms::none);
    const platform::TreeListing listing = ListSources(dir.path(), Direction::HtmlToText);
    // The walk goes on past the closed folder: its file is not listed, and the folder itself is
    // the one error.
    ASSERT_EQ(listing.files.size(), 1u);
    EXPECT_EQ(listing.files[0].entry, "a.html");
    ASSERT_EQ(listing.errors.size(), 1u);
    EXPECT_EQ(listing.errors[0].path, dir.file("closed"));
    EXPECT_EQ(listing.errors[0].errorNumber, EACCES);
}

TEST(MakeFolders, CreatesOnlyTheFoldersBelowTheBase) {
    test::TempDir dir;
    std::string failed;
    // 0 means done; an existing path and an empty relative path also give 0.
    EXPECT_EQ(platform::MakeFolders(dir.path(), "a/b", failed), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b")));
    EXPECT_EQ(platform::MakeFolders(dir.path(), "a/b", failed), 0) << "existing folders are fine";
    EXPECT_EQ(platform::MakeFolders(dir.path(), "", failed), 0);

    // When the base is missing, failed names the first folder that could not be made, and the base
    // is not made.
    EXPECT_NE(platform::MakeFolders(dir.file("missing"), "x", failed), 0);
    EXPECT_EQ(failed, dir.file("missing/x"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

    dir.write("file", "");
    // A file in the way gives ENOTDIR, and failed names the file.
    EXPECT_EQ(platform::MakeFolders(dir.path(), "file/x", failed), ENOTDIR);
    EXPECT_EQ(failed, dir.file("file"));
}

TEST(MakeFolderPath, MakesEveryMissingFolderOfAnAbsoluteOrRelativePath) {
    test::TempDir dir;
    EXPECT_EQ(platform::MakeFolderPath(dir.file("a/b/c")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/c")));
    // Doubled and trailing slashes are accepted.
    EXPECT_EQ(platform::MakeFolderPath(dir.file("a//b/c/")), 0) << "existing folders are fine";
    dir.write("file", "");
    EXPECT_EQ(platform::MakeFolderPath(dir.file("file/x")), ENOTDIR);
    EXPECT_EQ(platform::MakeFolderPath(""), ENOENT);

    const std::filesystem::path before = std::filesystem::current_path();
    // A relative path is made below the current folder, which is put back before checking so later
    // tests start where they did.
    std::filesystem::current_path(dir.path());
    const int relative = platform::MakeFolderPath("r/s");
    std::filesystem::current_path(before);
    EXPECT_EQ(relative, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("r/s")));
}

// Links below the walked folder: followed when they end on a file inside it, whatever way
// they go, reported when they end outside it.
TEST(ListTree, FollowsALinkOnlyWhenItEndsInsideTheTree) {
    test::TempDir dir;
    dir.write("outside/secret.html", "secret");
    dir.write("tree/sub/page.html", "page");
    const std::string tree = dir.file("tree");
    struct Link {
        const char* name;
        std::string target;
        bool inside;
    };
    // Round goes out of the tree by name and back in, hop passes through another link that leads
    // out, and deep climbs past the file-system root to a file that may not exist.
    const std::vector<Link> links = {
        {"in.html", "sub/page.html", true},
        {"sub/back.html", "../sub/page.html", true},
        {"sub/round.html", "../../tree/sub/page.html", true},
        {"up.html", "../outside/secret.html", false},
        {"abs.html", dir.file("outside/secret.html"), false},
        {"hop.html", "hop", false},
        {"sub/deep.html", "../../../../../../../../../../../../../etc/hostname", false},
    };
    std::filesystem::create_symlink("../outside/secret.html", dir.file("tree/hop"));
    for (const Link& link : links) {
        std::filesystem::create_symlink(link.target, tree + "/" + link.name);
    }
    const platform::TreeListing listing = ListSources(tree, Direction::HtmlToText);
    std::vector<std::string> listed;
    for (const platform::TreeFile& f : listing.files) listed.push_back(f.path);
    std::vector<std::string> refused;
    for (const platform::TreeError& e : listing.errors) {
        // Every error here is a refusal: no entry is unreadable, so none carries an error number.
        EXPECT_EQ(e.errorNumber, 0) << e.path;
        EXPECT_EQ(e.reason, "link leads outside the tree") << e.path;
        refused.push_back(e.path);
    }
    for (const Link& link : links) {
        const std::string path = tree + "/" + link.name;
        const bool isListed = std::find(listed.begin(), listed.end(), path) != listed.end();
        const bool isRefused = std::find(refused.begin(), refused.end(), path) != refused.end();
        EXPECT_EQ(isListed, link.inside) << link.name;
        // A link that ends nowhere is skipped like any entry that is not a file.
        if (std::filesystem::exists(path)) {
            EXPECT_EQ(isRefused, !link.inside) << link.name;
        }
    }
}

}  // namespace
}  // namespace lineshift
