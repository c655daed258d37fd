#include "convert/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convert/errors.h"
#include "convert/linelist.h"
#include "convert/page.h"
#include "convert/strip.h"
#include "tests/convert/streamed.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

using namespace std::string_literals;

ConvertOptions Options(Direction direction) {
    ConvertOptions options;
    options.direction = direction;
    options.baseName = "name";
    options.caption = "Cap";
    return options;
}

// The whole file at once: split into a line list, converted, joined.
std::string WholeFile(const std::string& bytes, Direction direction, int& insideTag) {
    LineList lines;
    SplitLines(std::string(bytes), lines);
    if (direction == Direction::HtmlToText) {
        ConvertHtmlToText(lines, insideTag);
        return JoinLines(lines);
    }
    LineList page;
    const ConvertOptions options = Options(direction);
    ConvertTextToHtml(lines, options.baseName, options.caption, page, options.charset);
    return JoinLines(page);
}

// Through the streaming run, the source read in blocks of `blockSize` bytes.
std::string Streamed(const std::string& bytes, Direction direction, size_t blockSize,
                     int& insideTag) {
    return test::Streamed(bytes, Options(direction), blockSize, &insideTag);
}

struct EdgeCase {
    std::string name;
    std::string bytes;
};

const std::vector<EdgeCase>& EdgeCases() {
    static const std::vector<EdgeCase> cases{
        {"Empty", ""},
        {"CrLfSplitAnywhere", "ab\r\ncd\r\n\r\nef\r\n"},
        {"LoneCrs", "a\rb\r\rc\n\r\r"},
        {"LfCrIsTwoBreaks", "a\n\rb\n\r"},
        {"NoFinalBreak", "abc<b>d</b>e"},
        {"OnlyBreaks", "\r\n\n\r\r\n\n\n\r"},
        {"RunsOfEmptyLines", std::string(63, '\n') + "<b>x</b>\r" + std::string(64, '\n') + "y\r" +
                                 std::string(129, '\r') + "\n\nz"},
        {"LongLine", std::string(150, 'x') + "<a href=\"" + std::string(120, 'y') + "\">" +
                         std::string(90, 'z') + "</a>&nbsp;tail\r\n"},
        {"TagsAcrossLines", "text <span\nclass=\"x\">kept</span> more\n<div\nclass=y>after\n"},
        {"Nbsp", "a&nbsp;b &nb&nbsp;sp;c\n&nbsp;\n&NBSP;x&nbsp\n&nb<i>sp;\n"},
        {"StrayBrackets", "x > y\na>b<c>d\na<b>c>d\n<<b>>text\na>b>c\n5 > 3 <b>b</b>\n"},
        {"LinesEnteredInsideATag",
         "<div\nabc>defgh\n<img\nalt=y\ntitle=z>Text\n<div\nx<b>y>z\n<a\n5 > 3 <b>bold</b>\n"
         "<p\nq<r\ns>t>u\n<p\nab>cd<e\n<p\nno close\n"},
        {"UnclosedAtTheEnd", "abc <span"},
        {"NulFirst", "\0<b>a</b>\n"s},
        {"NulInATag", "ab<i c\0d>e</i>\nfg\n"s},
        {"NulAfterACr", "ab\r\0\ncd"s},
        {"NulLast", "ab\ncd\n\0"s},
        {"HighBytes", "\xC3\xA9<b>\xFF</b>\n\x80"},
    };
    return cases;
}

struct BlockCase {
    size_t blockSize;
    Direction direction;
    int insideTag;
};

class StreamingBlocks : public ::testing::TestWithParam<BlockCase> {};

// Every edge of a block (a CR LF or a tag or "&nbsp;" cut in two, a lone CR at the end, a
// line longer than a block, a NUL anywhere) gives exactly the bytes of the whole-file run.
TEST_P(StreamingBlocks, GiveTheBytesOfTheWholeFileRun) {
    const BlockCase& c = GetParam();
    for (const EdgeCase& edge : EdgeCases()) {
        int wholeInside = c.insideTag;
        int streamInside = c.insideTag;
        const std::string want = WholeFile(edge.bytes, c.direction, wholeInside);
        EXPECT_EQ(Streamed(edge.bytes, c.direction, c.blockSize, streamInside), want) << edge.name;
        EXPECT_EQ(streamInside, wholeInside) << edge.name;
    }
}

std::vector<BlockCase> BlockCases() {
    std::vector<BlockCase> cases;
    for (size_t size : {1, 2, 3, 4, 5, 6, 7, 8, 13, 63, 64, 65, 200, 4096}) {
        cases.push_back({size, Direction::HtmlToText, 0});
        cases.push_back({size, Direction::HtmlToText, 1});
        cases.push_back({size, Direction::TextToHtml, 0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamingBlocks, ::testing::ValuesIn(BlockCases()),
                         [](const auto& row) {
                             return std::to_string(row.param.blockSize) +
                                    (row.param.direction == Direction::HtmlToText ? "_Text"
                                                                                  : "_Html") +
                                    std::to_string(row.param.insideTag);
                         });

// Random documents of random pieces, in random block sizes, against the whole-file run (which
// the literal passes check line by line).
TEST(Streaming, AgreesWithTheWholeFileRunOnRandomDocuments) {
    const std::vector<std::string> pieces{
        "<", ">",  "<b>", "</i>", "&",    "nbsp;", "&nbsp;", "&nb", "sp;",     " ",
        "a", "xy", "\r",  "\n",   "\r\n", "\n\r",  ">z",     "<p",  "\r\r\n\n"};
    test::RandomText random(915);
    for (int i = 0; i < 1500; ++i) {
        const std::string doc = random.Join(pieces, 60);
        const size_t size = random.Between(1, 70);
        for (Direction direction : {Direction::HtmlToText, Direction::TextToHtml}) {
            for (int start = 0; start <= 1; ++start) {
                int wholeInside = start;
                int streamInside = start;
                const std::string want = WholeFile(doc, direction, wholeInside);
                ASSERT_EQ(Streamed(doc, direction, size, streamInside), want)
                    << "document \"" << doc << "\" in blocks of " << size;
                ASSERT_EQ(streamInside, wholeInside) << "document \"" << doc << "\"";
            }
        }
    }
}

// Bytes in memory are converted a block at a time, as a file is read: the same bytes as the
// streaming run, handed on as they are made, never gathered whole beside the input.
TEST(Streaming, BytesInMemoryAreHandedOnABlockAtATime) {
    std::string doc;
    for (size_t i = 0; doc.size() < (size_t{6} << 20); ++i) {
        doc += "<p>line &amp; <b>" + std::to_string(i) + "</b></p>\n";
    }
    struct Case {
        const char* name;
        Direction direction;
        void (*steps)(OptionalSteps&);
    };
    for (const Case& c : {
             Case{"text", Direction::HtmlToText, [](OptionalSteps&) {}},
             Case{"text, references decoded", Direction::HtmlToText,
                  [](OptionalSteps& s) { s.decodeEntities = s.dropScripts = true; }},
             Case{"readable", Direction::HtmlToText,
                  [](OptionalSteps& s) {
                      s.layout = s.toUtf8 = s.decodeEntities = s.dropScripts = true;
                  }},
             Case{"page", Direction::TextToHtml, [](OptionalSteps& s) { s.escape = true; }},
         }) {
        SCOPED_TRACE(c.name);
        ConvertOptions options = Options(c.direction);
        c.steps(options.steps);
        ConversionState state;
        state.BlockSize = 1 << 20;
        std::string out;
        size_t largest = 0;
        ASSERT_TRUE(ConvertBuffer(doc, options, state, [&](std::string_view bytes) {
            out.append(bytes);
            largest = std::max(largest, bytes.size());
            return true;
        }));
        EXPECT_EQ(out, test::Streamed(doc, options, 4096));
        EXPECT_LE(largest, 3 * state.BlockSize);
    }
}

TEST(Streaming, ASinkFailureStopsTheConversion) {
    ConversionState state;
    state.BlockSize = 4096;
    std::istringstream in(std::string(1 << 20, 'x') + "\n");
    int calls = 0;
    EXPECT_FALSE(ConvertStream(in, Options(Direction::TextToHtml), state,
                               [&calls](std::string_view) { return ++calls > 1 ? false : true; }));
    EXPECT_EQ(calls, 2) << "nothing is handed over after the failure";
}

class StreamingFiles : public ::testing::Test {
protected:
    test::TempDir m_dir;
    ConversionState m_state;

    std::string Error(const std::string& source, const std::string& target,
                      Direction direction = Direction::HtmlToText) {
        try {
            ConvertFile(source, target, Options(direction), m_state);
        } catch (const ConvertError& e) {
            return e.what();
        }
        return "";
    }
    size_t Entries() const {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(m_dir.path()), {}));
    }
};

// The state's read buffer grows only to what each file needs (its size and one byte more, at
// least a page), up to the block size, and keeps what it grew to; the results are the bytes
// of the whole-file run either way.
TEST_F(StreamingFiles, TheReadBufferGrowsOnlyToWhatTheFileNeeds) {
    m_state.BlockSize = 256 * 1024;
    size_t grown = 4096;
    for (const size_t size :
         {size_t{0}, size_t{20}, size_t{10000}, size_t{3000}, 3 * m_state.BlockSize, size_t{50}}) {
        std::string text;
        for (size_t i = 0; text.size() < size; ++i) {
            text += "<b>line</b> " + std::to_string(i) + "\n";
        }
        m_dir.write("in.html", text);
        ASSERT_EQ(Error(m_dir.file("in.html"), m_dir.file("out.txt")), "");
        grown = std::max(grown, std::min(text.size() + 1, m_state.BlockSize));
        EXPECT_EQ(m_state.SourceLines.size(), grown) << size;
        int inside = 0;
        EXPECT_EQ(m_dir.read("out.txt"), WholeFile(text, Direction::HtmlToText, inside)) << size;
    }
    EXPECT_EQ(grown, m_state.BlockSize);
}

// A file read in many blocks, ended by a NUL, gives the bytes of the whole-file run.
TEST_F(StreamingFiles, AFileOfManyBlocksGivesTheBytesOfTheWholeFileRun) {
    std::string bytes;
    for (const EdgeCase& edge : EdgeCases()) {
        if (edge.bytes.find('\0') == std::string::npos) bytes += edge.bytes + "\n";
    }
    while (bytes.size() < 20000) bytes += bytes;
    m_dir.write("many.htm", bytes + "end"s + '\0' + "never read");
    m_state.BlockSize = 97;
    for (Direction direction : {Direction::HtmlToText, Direction::TextToHtml}) {
        const std::string target = m_dir.file(TargetName("many.htm", direction));
        ASSERT_EQ(Error(m_dir.file("many.htm"), target, direction), "");
        int inside = 0;
        EXPECT_EQ(m_dir.read(TargetName("many.htm", direction)),
                  WholeFile(bytes + "end", direction, inside));
    }
}

TEST_F(StreamingFiles, AnEndlessDeviceEndsAtItsFirstNul) {
    ASSERT_EQ(Error("/dev/zero", m_dir.file("zero.txt")), "");
    EXPECT_EQ(m_dir.read("zero.txt"), "");
}

TEST_F(StreamingFiles, ANamedPipeIsReadToItsEnd) {
    const std::string fifo = m_dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string bytes = "<p>one</p>\r\n" + std::string(100000, 'y') + "\n";
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    });
    const std::string error = Error(fifo, m_dir.file("pipe.txt"));
    writer.join();
    ASSERT_EQ(error, "");
    EXPECT_EQ(m_dir.read("pipe.txt"), "one\r\n" + std::string(100000, 'y') + "\r\n");
}

// A source that opens but cannot be read fails with the open error after the target was
// begun: the earlier target must stay as it was and nothing new may be left behind.
TEST_F(StreamingFiles, AReadErrorKeepsTheEarlierTarget) {
    m_dir.write("out.txt", "earlier\r\n");
    try {
        ConvertFile("/proc/self/mem", m_dir.file("out.txt"), Options(Direction::HtmlToText),
                    m_state);
        FAIL() << "reading /proc/self/mem from its start succeeded";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.ErrorKind(), ConvertError::Kind::CannotOpen);
        EXPECT_EQ(e.Path(), "/proc/self/mem");
        EXPECT_NE(e.ErrorNumber(), 0);
    }
    EXPECT_EQ(m_dir.read("out.txt"), "earlier\r\n");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(StreamingFiles, AnUnopenableSourceIsReportedBeforeAnythingIsCreated) {
    try {
        ConvertFile(m_dir.file("missing.htm"), m_dir.file("missing.txt"),
                    Options(Direction::HtmlToText), m_state);
        FAIL() << "a missing source converted";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.ErrorKind(), ConvertError::Kind::CannotOpen);
        EXPECT_EQ(e.ErrorNumber(), ENOENT);
    }
    EXPECT_EQ(Entries(), 0u);
    EXPECT_EQ(Error(m_dir.path(), m_dir.file("folder.txt")), "不能打开文件 " + m_dir.path());
    EXPECT_EQ(Entries(), 0u);
}

// What a caller learned of a source stands in for a look of its own; a source that changed
// since is still read whole as it is now, and facts of another path are not used.
TEST_F(StreamingFiles, KnownSourceFactsGiveTheSameResult) {
    const std::string page = "<p>one</p>\n<b>two</b> three\n";
    m_dir.write("a.html", page);
    ASSERT_EQ(Error(m_dir.file("a.html"), m_dir.file("reference.txt")), "");
    const std::string reference = m_dir.read("reference.txt");
    struct stat st {};
    ASSERT_EQ(::stat(m_dir.file("a.html").c_str(), &st), 0);
    struct Row {
        const char* name;
        std::string path;
        std::uint64_t size;
    };
    const Row rows[] = {
        {"as it is", m_dir.file("a.html"), page.size()},
        {"grown since", m_dir.file("a.html"), 3},
        {"shrunk since", m_dir.file("a.html"), page.size() + 1000},
        {"another path", m_dir.file("b.html"), 1},
    };
    for (const Row& row : rows) {
        m_state.KnownSource = platform::KnownFile{row.path, static_cast<std::uint64_t>(st.st_dev),
                                                  static_cast<std::uint64_t>(st.st_ino), row.size};
        EXPECT_EQ(Error(m_dir.file("a.html"), m_dir.file("a.txt")), "") << row.name;
        EXPECT_EQ(m_dir.read("a.txt"), reference) << row.name;
        EXPECT_FALSE(m_state.KnownSource) << row.name << ": used once";
    }

    // The known file is the target: refused as the source itself.
    m_state.KnownSource =
        platform::KnownFile{m_dir.file("a.html"), static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino), page.size()};
    try {
        ConvertFile(m_dir.file("a.html"), m_dir.file("a.html"), Options(Direction::HtmlToText),
                    m_state);
        FAIL() << "the source overwrote itself";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.ErrorKind(), ConvertError::Kind::OverwriteSource);
    }
    EXPECT_EQ(m_dir.read("a.html"), page);

    // A folder put where the file was: reading fails, and nothing is left behind.
    const size_t before = Entries();
    std::filesystem::create_directory(m_dir.file("gone.html"));
    m_state.KnownSource =
        platform::KnownFile{m_dir.file("gone.html"), static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino), page.size()};
    try {
        ConvertFile(m_dir.file("gone.html"), m_dir.file("gone.txt"), Options(Direction::HtmlToText),
                    m_state);
        FAIL() << "a folder converted";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.ErrorKind(), ConvertError::Kind::CannotOpen);
        EXPECT_EQ(e.ErrorNumber(), EISDIR);
    }
    EXPECT_EQ(Entries(), before + 1) << "only the folder itself is new";
}

}  // namespace
}  // namespace lineshift
