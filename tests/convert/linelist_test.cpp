#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "convert/errors.h"
#include "convert/linelist.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

struct SplitCase {
    std::string name;
    std::string bytes;
    LineList lines;
};

class SplitLinesCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesCases, SplitsAtEveryKindOfBreak) {
    LineList lines{"left over"};
    SplitLines(std::string(GetParam().bytes), lines);
    EXPECT_EQ(lines, GetParam().lines);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Bytes, SplitLinesCases,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"NoBreak", "abc", {"abc"}},
                      SplitCase{"FinalBreakMakesNoLine", "abc\r\n", {"abc"}},
                      SplitCase{"CrLf", "a\r\nb\r\nc", {"a", "b", "c"}},
                      SplitCase{"LfOnly", "a\nb\nc\n", {"a", "b", "c"}},
                      SplitCase{"CrOnly", "a\rb\rc\r", {"a", "b", "c"}},
                      SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"EmptyLinesKept", "\r\n\n\r", {"", "", ""}},
                      SplitCase{"Mixed", "a\r\r\nb\n\nc", {"a", "", "b", "", "c"}},
                      SplitCase{"NulEndsTheText", "ab\ncd\0ef\ngh"s, {"ab", "cd"}},
                      SplitCase{"NulFirst", "\0abc"s, {}},
                      SplitCase{
                          "HighBytesUntouched", "\xC3\xA9\xFF\n\x80", {"\xC3\xA9\xFF", "\x80"}}),
    [](const auto& info) { return info.param.name; });

TEST(JoinLines, EndsEveryLineWithCrLf) {
    EXPECT_EQ(JoinLines({}), "");
    EXPECT_EQ(JoinLines({""}), "\r\n");
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(LineList, EditsKeepTheOtherLines) {
    LineList lines{"alpha", "beta", "gamma"};
    lines.replace(0, "a");
    lines.replace(1, "a much longer second line");
    lines.push_back("delta");
    lines.erase(2);
    lines.replace(2, lines[1]);
    EXPECT_EQ(lines, (LineList{"a", "a much longer second line", "a much longer second line"}));
    lines.clear();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(JoinLines(lines), "");
}

TEST(LineFiles, SaveThenLoadKeepsTheLines) {
    test::TempDir dir;
    const LineList lines{"first", "", "  third\t", "\xFF\xFE"};
    SaveLines(lines, dir.file("out.txt"));
    EXPECT_EQ(dir.read("out.txt"), "first\r\n\r\n  third\t\r\n\xFF\xFE\r\n");
    LineList loaded;
    LoadLines(dir.file("out.txt"), loaded);
    EXPECT_EQ(loaded, lines);
}

TEST(LineFiles, SavingReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    dir.write("out.txt", "old contents that are longer than the new ones\r\n");
    SaveLines({"new"}, dir.file("out.txt"));
    EXPECT_EQ(dir.read("out.txt"), "new\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(LineFiles, ErrorsNameThePathAsGiven) {
    test::TempDir dir;
    LineList lines;
    const std::string missing = dir.path() + "//missing.htm";
    try {
        LoadLines(missing, lines);
        FAIL() << "loading a missing file succeeded";
    } catch (const ConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "不能打开文件 " + missing);
    }
    const std::string target = dir.path() + "/no such folder/a.txt";
    try {
        SaveLines({"x"}, target);
        FAIL() << "saving into a missing folder succeeded";
    } catch (const ConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "不能创建文件 " + target);
    }
    EXPECT_THROW(LoadLines(dir.path(), lines), ConvertError) << "a folder is not a file";
}

// A write that fails part-way (here: past the file size limit, the closest a root test can
// get to a full disk) must leave the earlier target whole and no temporary file behind.
TEST(LineFiles, AFailedWriteKeepsTheEarlierTarget) {
    test::TempDir dir;
    dir.write("out.txt", "earlier result\r\n");
    const std::string big(1 << 20, 'x');

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        SaveLines({big}, dir.file("out.txt"));
    } catch (const ConvertError& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, "数据流写入错误");
    EXPECT_EQ(dir.read("out.txt"), "earlier result\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace lineshift
