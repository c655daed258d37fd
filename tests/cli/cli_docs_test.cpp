// The manual page and the bash completion shipped with lineshift-cli agree with its --help
// and with its table of options.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "cli/options.h"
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

// A line of a manual page as a reader sees it: a font macro's arguments set in their fonts
// (".BR \\-t \", \" \\-\\-to\\-text" gives "-t, --to-text"), text lines as they are; empty for
// the other requests.
std::string RenderedLine(const std::string& line) {
    std::string words = PageWords(line);
    if (!words.starts_with(".")) return words;
    std::smatch m;
    if (!std::regex_match(words, m, std::regex(R"(\.([BIR]{1,2})(?: (.*))?)"))) return "";
    std::vector<std::string> args;
    const std::string rest = m[2];
    const std::regex arg(R"re("([^"]*)"|([^ "]+))re");
    for (std::sregex_iterator it(rest.begin(), rest.end(), arg), end; it != end; ++it) {
        args.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
    // One font joins its arguments with spaces; alternating fonts join them without.
    const std::string separator = m[1].length() == 1 ? " " : "";
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : separator) + a;
    return text;
}

// The lines of the manual page's section `name`, up to the next section.
std::vector<std::string> PageSection(const std::string& name) {
    std::istringstream page(ReadText(kSource + "/cli/lineshift-cli.1"));
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".SH ")) {
            inside = line == ".SH " + name;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

// An option of the table as --help and the manual page's option list name it: "-t, --to-text",
// "--caption=TEXT", "-o, --output=DIR".
std::string TaggedOption(const cli::CliOption& option) {
    std::string tag = option.letter != '\0' ? std::string("-") + option.letter + ", " : "";
    tag += std::string("--") + option.name;
    if (option.valueName != nullptr) tag += std::string("=") + option.valueName;
    return tag;
}

// The options (of the table) that `text` names: "-t", "--to-utf8"...
std::set<std::string> NamedOptions(const std::string& text) {
    std::set<std::string> known;
    for (const cli::CliOption& option : cli::CliOptions()) {
        if (option.letter != '\0') known.insert(std::string("-") + option.letter);
        known.insert(std::string("--") + option.name);
    }
    std::set<std::string> named;
    const std::regex word(R"((?:^|[\s(\[|])(--?[A-Za-z][A-Za-z0-9-]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) {
        if (known.count((*it)[1].str())) named.insert((*it)[1].str());
    }
    return named;
}

// The options of a leading "with --to-utf8:" ("With -t:" in the manual page); nothing without
// one.
std::optional<std::set<std::string>> NeededOptions(const std::string& text) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("^[Ww]ith ([^:]*):"))) return std::nullopt;
    return NamedOptions(m[1]);
}

// The entries of the manual page's option list: each tag ("-o, --output=DIR") with its text.
std::vector<std::pair<std::string, std::string>> PageOptionEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    bool tagNext = false;
    for (const std::string& line : PageSection("OPTIONS")) {
        if (line == ".TP") {
            tagNext = true;
        } else if (tagNext) {
            entries.emplace_back(RenderedLine(line), "");
            tagNext = false;
        } else if (!entries.empty()) {
            const std::string text = RenderedLine(line);
            if (text.empty()) continue;
            std::string& body = entries.back().second;
            body += (body.empty() ? "" : " ") + text;
        }
    }
    return entries;
}

// The manual page lists the options of the table, in its order, each with its letter, its
// long name and the value it takes named as --help names it.
TEST(CliDocs, ManualPageListsTheOptionsOfTheTable) {
    std::vector<std::string> expected;
    for (const cli::CliOption& option : cli::CliOptions()) expected.push_back(TaggedOption(option));
    ASSERT_GT(expected.size(), 10u);
    std::vector<std::string> listed;
    for (const auto& [tag, body] : PageOptionEntries()) listed.push_back(tag);
    EXPECT_EQ(listed, expected);
}

// Each entry of the manual page says what --help says its option needs ("with -t:"), and names
// the options that --help names in its description.
TEST(CliDocs, ManualPageDescribesEachOptionAsTheHelpDoes) {
    const auto entries = PageOptionEntries();
    for (const cli::CliOption& option : cli::CliOptions()) {
        const std::string tag = TaggedOption(option);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& e) { return e.first == tag; });
        ASSERT_NE(entry, entries.end()) << tag << " is missing from lineshift-cli.1";
        const std::string& body = entry->second;
        const auto helpNeeds = NeededOptions(option.help);
        const auto pageNeeds = NeededOptions(body);
        ASSERT_EQ(helpNeeds.has_value(), pageNeeds.has_value())
            << tag << ": --help says \"" << option.help << "\", the page \"" << body << "\"";
        if (helpNeeds) {
            for (const std::string& needed : *helpNeeds) {
                EXPECT_TRUE(pageNeeds->count(needed)) << tag << " needs " << needed << ": " << body;
            }
        }
        for (const std::string& named : NamedOptions(option.help)) {
            EXPECT_TRUE(NamedOptions(body).count(named))
                << tag << ": --help names " << named << ", the page does not: " << body;
        }
    }
}

// The usage lines of --help, each with its continuation lines joined to it.
std::vector<std::string> HelpUsage() {
    std::istringstream help(HelpText());
    std::vector<std::string> usage;
    for (std::string line; std::getline(help, line) && !line.empty();) {
        const size_t start = line.find_first_not_of(' ');
        if (line.starts_with("usage: ")) {
            usage.push_back(line.substr(7));
        } else if (line.compare(start, 14, "lineshift-cli ") == 0) {
            usage.push_back(line.substr(start));
        } else if (!usage.empty()) {
            usage.back() += " " + line.substr(start);
        }
    }
    return usage;
}

// The synopsis of the manual page is the usage of --help, line for line.
TEST(CliDocs, ManualPageSynopsisIsTheUsageOfTheHelp) {
    std::vector<std::string> synopsis(1);
    for (const std::string& line : PageSection("SYNOPSIS")) {
        if (line == ".br") {
            synopsis.emplace_back();
            continue;
        }
        const std::string text = RenderedLine(line);
        if (text.empty()) continue;
        synopsis.back() += (synopsis.back().empty() ? "" : " ") + text;
    }
    const std::vector<std::string> usage = HelpUsage();
    ASSERT_EQ(usage.size(), 3u) << HelpText();
    EXPECT_EQ(synopsis, usage);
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

// The completion offers the options of the table, in its order ("--output=" for one that takes
// a value), and completes a value after each option that takes one and after no other.
TEST(CliDocs, BashCompletionOffersTheOptionsOfTheTable) {
    std::vector<std::string> expected;
    std::set<std::string> takingValues;
    for (const cli::CliOption& option : cli::CliOptions()) {
        const bool value = option.valueName != nullptr;
        const std::string letter = option.letter != '\0' ? std::string("-") + option.letter : "";
        if (!letter.empty()) expected.push_back(letter);
        expected.push_back(std::string("--") + option.name + (value ? "=" : ""));
        if (value && !letter.empty()) takingValues.insert(letter);
        if (value) takingValues.insert(std::string("--") + option.name);
    }
    expected.emplace_back("--");
    const std::string script = ReadText(kSource + "/cli/lineshift-cli.bash-completion");

    // The words offered for a word that starts with "-".
    std::smatch m;
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"re(compgen -W "(-t [^"]*)")re")))
        << "no list of options in the completion";
    std::istringstream list(m[1].str());
    const std::vector<std::string> offered{std::istream_iterator<std::string>(list),
                                           std::istream_iterator<std::string>()};
    EXPECT_EQ(offered, expected);

    // The patterns of "case $prev in": the options whose value is completed.
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"(case \$prev in\n([\s\S]*?)\n *esac)")))
        << "no completion of values";
    const std::string cases = m[1];
    std::set<std::string> completed;
    const std::regex pattern(R"((?:^|\n) *([-a-z0-9| ]+)\))");
    for (std::sregex_iterator it(cases.begin(), cases.end(), pattern), end; it != end; ++it) {
        std::istringstream words(std::regex_replace((*it)[1].str(), std::regex("\\|"), " "));
        completed.insert(std::istream_iterator<std::string>(words),
                         std::istream_iterator<std::string>());
    }
    EXPECT_EQ(completed, takingValues);
}

}  // namespace
}  // namespace lineshift
