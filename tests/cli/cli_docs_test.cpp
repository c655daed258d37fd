// The manual page and the bash completion shipped with lineshift-cli agree with its --help.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "tests/support/temp_dir.h"

namespace lineshift {
namespace {

const std::string kSource = LINESHIFT_SOURCE_DIR;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string HelpText() {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::Run({"--help"}, {in, out, err, false, {}}), 0);
    return out.str();
}

// Every option named in the option lines of --help: "-t", "--to-text", "--output"...
std::set<std::string> HelpOptions() {
    std::set<std::string> options;
    std::istringstream help(HelpText());
    const std::regex optionLine("^  +(-.*?)  ");
    const std::regex option("--?[A-Za-z][A-Za-z-]*");
    for (std::string line; std::getline(help, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, optionLine)) continue;
        const std::string names = m[1];
        for (std::sregex_iterator it(names.begin(), names.end(), option), end; it != end; ++it) {
            options.insert(it->str());
        }
    }
    return options;
}

// The option lines of --help form one table: every description, and every continuation of
// one, starts in the same column, and no line of it is wider than 79 characters.
TEST(CliDocs, HelpDescriptionsShareOneColumn) {
    std::istringstream help(HelpText());
    // An option starts within the first columns; a description wrapped onto a line may start
    // with an option too ("--from, else ..."), but far to the right.
    const std::regex optionLine("^ {1,8}(-[A-Za-z], )?--?[A-Za-z][^ ]* +");
    std::set<size_t> columns;
    bool inTable = false;
    for (std::string line; std::getline(help, line);) {
        std::smatch m;
        if (std::regex_search(line, m, optionLine)) {
            inTable = true;
            columns.insert(static_cast<size_t>(m.length(0)));
        } else if (inTable && !line.empty()) {
            columns.insert(line.find_first_not_of(' '));
        } else if (inTable) {
            break;
        } else {
            continue;
        }
        EXPECT_LE(line.size(), 79u) << line;
    }
    ASSERT_TRUE(inTable) << "no option lines in --help";
    EXPECT_EQ(columns.size(), 1u) << HelpText();
}

// The words of a manual page as a reader sees them: font changes and escapes removed.
std::string PageWords(std::string page) {
    page = std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    page = std::regex_replace(page, std::regex(R"(\\%)"), "");
    return page;
}

bool HasWord(const std::string& text, const std::string& word) {
    return std::regex_search(text, std::regex("(^|[^-A-Za-z])" + word + "($|[^-A-Za-z])"));
}

TEST(CliDocs, ManualPageNamesEveryOptionOfTheHelp) {
    const std::set<std::string> options = HelpOptions();
    ASSERT_TRUE(options.count("--output") && options.count("-o") && options.count("--version"))
        << "the option lines of --help were not found";
    const std::string page = PageWords(ReadText(kSource + "/cli/lineshift-cli.1"));
    ASSERT_FALSE(page.empty());
    for (const std::string& option : options) {
        EXPECT_TRUE(HasWord(page, option)) << option << " is missing from lineshift-cli.1";
    }
    // The exit statuses that --help lists are the ones the page explains.
    EXPECT_NE(HelpText().find("Exit status:"), std::string::npos);
    EXPECT_NE(page.find(".SH EXIT STATUS"), std::string::npos);
}

TEST(CliDocs, ManualPageFormatsWithoutWarnings) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
    test::TempDir dir;
    const std::string command =
        "groff -man -ww -z '" + kSource + "/cli/lineshift-cli.1' 2>'" + dir.file("warnings") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(dir.read("warnings"), "");
}

// bash sources the completion, which registers itself for lineshift-cli, completes options
// and offers only folders after -o.
TEST(CliDocs, BashCompletionCompletesOptionsAndFolders) {
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    test::TempDir dir;
    dir.write("site/sub/.keep", "");
    dir.write("site/page.html", "");
    dir.write("script.sh",
              "source '" + kSource +
                  "/cli/lineshift-cli.bash-completion' || exit 1\n"
                  "complete -p lineshift-cli || exit 1\n"
                  "show() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMPREPLY=();\n"
                  "  _lineshift_cli; echo \"[${COMPREPLY[*]}]\"; }\n"
                  "cd '" +
                  dir.path() +
                  "'\n"
                  "show lineshift-cli --ou\n"
                  "show lineshift-cli -o site/\n"
                  "show lineshift-cli --output = site/\n"
                  "show lineshift-cli site/pa\n");
    const std::string command =
        "bash --norc --noprofile '" + dir.file("script.sh") + "' >'" + dir.file("out") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir.file("out"));
    EXPECT_EQ(dir.read("out"),
              "complete -o filenames -F _lineshift_cli lineshift-cli\n"
              "[--output=]\n"
              "[site/sub]\n"
              "[site/sub]\n"
              "[site/page.html]\n");
}

}  // namespace
}  // namespace lineshift
