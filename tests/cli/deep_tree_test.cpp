// A recursive run over a tree deeper than the longest path the system takes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "batch/plan.h"
#include "cli/cli.h"
#include "convert/direction.h"
#include "platform/tree.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

// A chain of `depth` folders named "dir" below `root` with `leaf` at its end, built and removed
// by descriptors, as its paths are longer than the system takes.
class DeepChain {
public:
    DeepChain(std::string root, int depth, const std::string& leaf) : m_root(std::move(root)) {
        int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < depth && fd >= 0; ++i) {
            ::mkdirat(fd, "dir", 0755);
            const int next = ::openat(fd, "dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        const int file = fd < 0 ? -1 : ::openat(fd, leaf.c_str(), O_WRONLY | O_CREAT, 0644);
        m_built = file >= 0 && ::write(file, "<b>deep</b>\n", 12) == 12;
        if (file >= 0) ::close(file);
        if (fd >= 0) ::close(fd);
    }

    // Lifts the chain up one folder at a time: the second "dir" takes the first one's place.
    ~DeepChain() {
        const int root = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return;
        for (;;) {
            const int first = ::openat(root, "dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (first < 0) break;
            for (const char* name : {"page.html", "page.txt"}) ::unlinkat(first, name, 0);
            const bool more = ::renameat(first, "dir", root, "next") == 0;
            ::close(first);
            if (::unlinkat(root, "dir", AT_REMOVEDIR) != 0) {
                std::error_code ec;  // what else the folder held; its paths are short now
                std::filesystem::remove_all(m_root + "/dir", ec);
            }
            if (!more || ::renameat(root, "next", root, "dir") != 0) break;
        }
        ::close(root);
    }

    bool Built() const { return m_built; }

private:
    std::string m_root;
    bool m_built = false;
};

// The walk reaches a page 1,100 folders deep and a folder beside the chain far below the
// root. The deep page's path is longer than the system takes, so its conversion is
// reported with that reason; the rest converts.
TEST(ListTree, WalksTreesDeeperThanTheLongestPath) {
    test::TempDir dir;
    constexpr int kDepth = 1100;  // more than the usual 1,024 descriptors of a process
    std::string side = "tree";
    for (int i = 0; i < 100; ++i) side += "/dir";
    dir.write(side + "/e/side.html", "<i>side</i>\n");
    DeepChain chain(dir.file("tree"), kDepth, "page.html");
    ASSERT_TRUE(chain.Built());
    std::string deep;
    for (int i = 0; i < kDepth; ++i) deep += "/dir";
    const std::string deepPage = dir.file("tree") + deep + "/page.html";
    ASSERT_GT(deepPage.size(), static_cast<size_t>(PATH_MAX));

    const platform::TreeListing listing =
        batch::ListSources(dir.file("tree"), Direction::HtmlToText);
    EXPECT_TRUE(listing.errors.empty()) << listing.errors.front().path;
    ASSERT_EQ(listing.files.size(), 2u);
    EXPECT_EQ(listing.files[0].path, deepPage);
    EXPECT_EQ(listing.files[1].path, dir.file(side + "/e/side.html"));

    for (const bool output : {false, true}) {
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        std::vector<std::string> args{"-r", dir.file("tree")};
        if (output) args.insert(args.begin(), {"-o", dir.file("out")});
        if (output) std::filesystem::create_directory(dir.file("out"));
        EXPECT_EQ(cli::Run(args, {in, out, err, false, {}}), 1);
        const std::string shown =
            output ? dir.file("out") + deep + "/page.txt" : dir.file("tree") + deep + "/page.html";
        EXPECT_EQ(err.str(), "lineshift-cli: " + shown + ": File name too long\n");
        const std::string sideResult = (output ? "out" + side.substr(4) : side) + "/e/side.txt";
        EXPECT_EQ(dir.read(sideResult), "side\r\n");
    }
}

}  // namespace
}  // namespace lineshift
