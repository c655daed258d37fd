/*
 * Drives RunConversion against a temporary folder through FakeIo, which answers the run's
 * questions with plain values and records every status text, progress position and entered folder.
 * Each test writes source files, fills the queue and the folders, runs through the fixture's Error
 * helper, and then checks the written targets, the recorded calls and the error text. Together
 * they fix how target names are formed, how progress and status move per entry, how a failing
 * entry stops the run, and that tag state does not pass between files or runs.
 */
#include "convert/run.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/errors.h"
#include "convert/steps.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

// Plain values in place of the window's controls; every output is recorded.
class FakeIo : public ConversionIo {
public:
    // Entries are names relative to the source folder; QueueEntry uses at(), so an index outside
    // the queue throws instead of reading past the end.
    std::vector<std::string> queue;
    std::string source;
    std::string result;
    Direction direction = Direction::HtmlToText;
    std::string caption = "Cap";
    bool readable = false;  // HTML to text converts as --readable does

    // Starts as "before" and position as -1, so a test can tell whether the run touched them at
    // all.
    std::string status = "before";
    int position = -1;
    std::vector<int> positions;
    std::vector<std::string> statuses;
    std::vector<std::string> entered;

    int QueueCount() const override { return static_cast<int>(queue.size()); }
    std::string QueueEntry(int i) const override { return queue.at(static_cast<size_t>(i)); }
    std::string SourceFolderText() const override { return source; }
    std::string ResultFolderText() const override { return result; }
    Direction ChosenDirection() const override { return direction; }
    std::string Caption() const override { return caption; }
    int ProgressMax() const override { return 100; }
    // Default steps for every direction, except HTML to text with readable set, where
    // TurnOnReadable fills them in; this lets one test compare a plain run with a readable one.
    OptionalSteps StepsFor(Direction d) const override {
        OptionalSteps chosen;
        if (readable && d == Direction::HtmlToText) TurnOnReadable(chosen);
        return chosen;
    }
    void SetStatusText(const std::string& text) override {
        status = text;
        statuses.push_back(text);
    }
    void SetProgressPosition(int p) override {
        position = p;
        positions.push_back(p);
    }
    void EnterFolder(const std::string& folder) override { entered.push_back(folder); }
};

class RunConversionTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    FakeIo m_io;
    ConversionState m_state;

    // Both folders get a trailing separator here; a test that wants to check how the run joins
    // names overrides one of them.
    void SetUp() override {
        m_io.source = m_dir.path() + "/";
        m_io.result = m_dir.path() + "/";
    }
    // Returns the ConvertError message, or an empty string on success; any other exception is left
    // to fail the test.
    std::string Error() {
        try {
            RunConversion(m_io, m_state);
        } catch (const ConvertError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(RunConversionTest, HtmlToTextWritesTxtNamedBeforeTheFirstDot) {
    // The base name is the part before the first dot, so "page.one.html" becomes page.txt and a
    // name without a dot, README, becomes ".txt".
    m_dir.write("page.one.html", "<p>Hello</p>\n\n<b>world</b>\n");
    m_dir.write("README", "plain\r\n");
    m_io.queue = {"page.one.html", "README"};
    m_io.result = m_dir.path() + "/out";  // no trailing separator: the run adds one
    // Writing a file inside "out" creates the folder, because the run writes into the result
    // folder but does not create it.
    m_dir.write("out/.keep", "");
    ASSERT_EQ(Error(), "");
    EXPECT_EQ(m_dir.read("out/page.txt"), "Hello\r\nworld\r\n");
    EXPECT_EQ(m_dir.read("out/.txt"), "plain\r\n");
    // EnterFolder receives the result folder as typed, without the separator the run adds.
    EXPECT_EQ(m_io.entered, std::vector<std::string>{m_dir.path() + "/out"});
    // One " Convert: " status per entry, then an empty status once the queue is done.
    EXPECT_EQ(m_io.statuses,
              (std::vector<std::string>{" Convert: page.one.html", " Convert: README", ""}));
}

// The steps a front end asks for reach each file of their direction: a readable run writes
// what converting the page alone with the readable steps gives, and a literal run does not.
TEST_F(RunConversionTest, TheFrontEndsStepsReachEachFile) {
    const std::string page =
        "<p>caf&eacute;<b>s</b> &amp;\ntea</p><script>var x = 1 > 0;</script><p>next</p>\n";
    m_dir.write("page.html", page);
    m_io.queue = {"page.html"};
    for (const bool readable : {false, true}) {
        m_io.readable = readable;
        ASSERT_EQ(Error(), "");
        OptionalSteps steps;
        if (readable) TurnOnReadable(steps);
        ConversionState alone;
        std::string expected;
        // The expected text comes from converting the same bytes alone, with a fresh state and the
        // same steps; the sink appends every block and returns true to keep the conversion going.
        ASSERT_TRUE(ConvertBuffer(
                        page, OptionsFor(Direction::HtmlToText, "page.html", "", "", steps), alone,
                        [&expected](std::string_view bytes) {
                            expected.append(bytes);
                            return true;
                        })
                        .written);
        EXPECT_EQ(m_dir.read("page.txt"), expected) << "readable: " << readable;
    }
    // The loop ends with the readable run, whose output holds the entity decoded.
    EXPECT_NE(m_dir.read("page.txt").find("café"), std::string::npos);
}

TEST_F(RunConversionTest, TextToHtmlWritesThePageWithTheCaption) {
    m_dir.write("notes.txt", "a\n\nx < y\n");
    m_io.queue = {"notes.txt"};
    m_io.direction = Direction::TextToHtml;
    m_io.caption = "My Caption";
    ASSERT_EQ(Error(), "");
    const std::string page = m_dir.read("notes.html");
    EXPECT_NE(page.find("\r\n<TITLE>notes</TITLE>\r\n"), std::string::npos);
    EXPECT_NE(page.find("content=\"Converted with My Caption\">"), std::string::npos);
    EXPECT_NE(page.find("\r\n\r\n<br>a\r\n<br>\r\n<br>x < y\r\n\r\n</BODY>\r\n</HTML>\r\n"),
              std::string::npos);
}

TEST_F(RunConversionTest, LfAndCrLfSourcesGiveTheSameLinesAndANulEndsTheText) {
    m_dir.write("lf.htm", "one\ntwo\n");
    m_dir.write("crlf.htm", "one\r\ntwo\r\n");
    // The length is given because a string built from the literal alone would stop at the NUL; the
    // output shows that everything after the NUL is dropped.
    m_dir.write("nul.htm", std::string("one\r\ntwo\0three\r\n", 16));
    m_io.queue = {"lf.htm", "crlf.htm", "nul.htm"};
    ASSERT_EQ(Error(), "");
    EXPECT_EQ(m_dir.read("lf.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(m_dir.read("crlf.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(m_dir.read("nul.txt"), "one\r\ntwo\r\n");
}

// page.htm and page.html both map to page.txt, and the later entry overwrites the earlier target.
TEST_F(RunConversionTest, TheLaterOfTwoEntriesWithOneTargetWins) {
    m_dir.write("page.htm", "first\n");
    m_dir.write("page.html", "second\n");
    m_io.queue = {"page.htm", "page.html"};
    ASSERT_EQ(Error(), "");
    EXPECT_EQ(m_dir.read("page.txt"), "second\r\n");
}

struct ProgressCase {
    int files;
    std::vector<int> positions;
};

class RunProgress : public RunConversionTest, public ::testing::WithParamInterface<ProgressCase> {};

// Before each file the position is the share already finished, rounded down: with 3 files 100*1/3
// gives 33 and 100*2/3 gives 66. After the queue it is set back to 0, and an empty queue records
// only that 0.
TEST_P(RunProgress, ShowsTheShareFinishedBeforeEachFileThenZero) {
    for (int i = 0; i < GetParam().files; ++i) {
        std::string name = "f" + std::to_string(i) + ".htm";
        m_dir.write(name, "x\n");
        m_io.queue.push_back(name);
    }
    ASSERT_EQ(Error(), "");
    EXPECT_EQ(m_io.positions, GetParam().positions);
    EXPECT_EQ(m_io.status, "");
}

INSTANTIATE_TEST_SUITE_P(Counts, RunProgress,
                         ::testing::Values(ProgressCase{4, {0, 25, 50, 75, 0}},
                                           ProgressCase{3, {0, 33, 66, 0}}, ProgressCase{0, {0}}));

// Opening the first entry fails before progress or status is set for it, so both keep the values
// the test put in.
TEST_F(RunConversionTest, AFirstEntryThatCannotBeOpenedLeavesProgressAndStatusAlone) {
    m_dir.write("b.htm", "b\n");
    m_io.queue = {"missing.htm", "b.htm"};
    m_io.position = 42;
    // The message joins the source folder and the entry with a separator even though the folder
    // already ends with one, hence the doubled slash.
    EXPECT_EQ(Error(), "不能打开文件 " + m_dir.path() + "//missing.htm");
    EXPECT_EQ(m_io.position, 42);
    EXPECT_EQ(m_io.status, "before");
    EXPECT_FALSE(m_dir.exists("b.txt")) << "the run ends at the failing entry";
}

// The status for a.htm and its progress of 0 stay as they were, since a failing entry does not
// clear them.
TEST_F(RunConversionTest, ALaterFailureKeepsEarlierTargetsAndTheirProgress) {
    m_dir.write("a.htm", "a\n");
    m_io.queue = {"a.htm", "gone.htm"};
    EXPECT_EQ(Error(), "不能打开文件 " + m_dir.path() + "//gone.htm");
    EXPECT_EQ(m_dir.read("a.txt"), "a\r\n");
    EXPECT_EQ(m_io.status, " Convert: a.htm");
    EXPECT_EQ(m_io.position, 0);
}

// A missing result folder is reported as a failure to create the target file, and the run does not
// create the folder.
TEST_F(RunConversionTest, AMissingResultFolderIsACreateError) {
    m_dir.write("a.htm", "a\n");
    m_io.queue = {"a.htm"};
    m_io.result = m_dir.path() + "/nowhere/";
    EXPECT_EQ(Error(), "不能创建文件 " + m_dir.path() + "/nowhere/a.txt");
    EXPECT_FALSE(m_dir.exists("nowhere"));
}

struct SelfCase {
    std::string entry;
    Direction direction;
    std::string target;
};

class RunRefusesToOverwriteItsSource : public RunConversionTest,
                                       public ::testing::WithParamInterface<SelfCase> {};

// done.htm comes first, so its target already exists when the refusal comes: entries before the
// failing one are kept.
TEST_P(RunRefusesToOverwriteItsSource, AndKeepsTheOriginal) {
    m_dir.write("done.htm", "done\n");
    m_dir.write(GetParam().entry, "<b>original</b>\n");
    m_io.queue = {"done.htm", GetParam().entry};
    m_io.direction = GetParam().direction;
    EXPECT_EQ(Error(), "不能覆盖源文件 " + m_dir.path() + "/" + GetParam().target);
    EXPECT_EQ(m_dir.read(GetParam().entry), "<b>original</b>\n");
    // TargetName gives done.html or done.txt depending on the direction of the case.
    EXPECT_TRUE(m_dir.exists(TargetName("done.htm", GetParam().direction)));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RunRefusesToOverwriteItsSource,
    ::testing::Values(SelfCase{"index.html", Direction::TextToHtml, "index.html"},
                      SelfCase{"notes.txt", Direction::HtmlToText, "notes.txt"}));

// a.htm ends inside an open tag; b.htm still gives "World", the same as when it is converted with
// a fresh state.
TEST_F(RunConversionTest, AnUnclosedTagDoesNotCarryIntoTheNextFile) {
    m_dir.write("a.htm", "text <div\n");
    m_dir.write("b.htm", "Hello>World\n");
    m_io.queue = {"a.htm", "b.htm"};
    ASSERT_EQ(Error(), "");
    EXPECT_EQ(m_dir.read("a.txt"), "text \r\n");
    EXPECT_EQ(m_dir.read("b.txt"), "World\r\n");
    // A tag state left set on the shared state before the run is also ignored: the second run
    // gives the same target.
    m_state.InsideTag = 1;
    ASSERT_EQ(Error(), "") << "nor from an earlier run";
    EXPECT_EQ(m_dir.read("b.txt"), "World\r\n");
}

TEST(BaseName, IsThePartBeforeTheFirstDot) {
    EXPECT_EQ(BaseName("a.b.html"), "a");
    EXPECT_EQ(BaseName("README"), "");
    // A name starting with a dot has an empty base name, while a trailing dot leaves the name
    // before it.
    EXPECT_EQ(BaseName(".hidden.txt"), "");
    EXPECT_EQ(BaseName("page."), "page");
}

}  // namespace
}  // namespace lineshift
