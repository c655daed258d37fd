// The settings file: any bytes read without a crash; a value written reads back as stored;
// every other line stays as it was and every other key reads as before; a leading byte-order
// mark stays.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/fileio.h"
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace lineshift;
using platform::IniFile;

namespace {

// One settings file in a folder of this process's own, removed at exit.
const std::string& SettingsPath() {
    // Built once per process by the static lambda; mkdtemp fills in the XXXXXX in place, under
    // TMPDIR, or /tmp when TMPDIR is unset or empty.
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/lineshift-fuzz-XXXXXX";
        if (!::mkdtemp(folder.data())) fuzz::Fail("cannot make a temporary folder", "", folder);
        // std::atexit takes a plain function, so its lambda cannot capture; the static copy is how
        // it reaches the folder name.
        static std::string made = folder;
        // The file is unlinked before the folder, since rmdir removes only an empty folder.
        std::atexit([] {
            ::unlink((made + "/settings.ini").c_str());
            ::rmdir(made.c_str());
        });
        return folder + "/settings.ini";
    }();
    return path;
}

// Dropping CR and LF keeps each section, key and value to one line of the written file, which the
// line-by-line check below relies on.
std::string WithoutBreaks(std::string_view text) {
    std::string kept;
    for (char c : text) {
        if (c != '\r' && c != '\n') kept += c;
    }
    return kept;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are stripped, from both ends.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Section and key names the file's lines suggest, to read before and after the write.
std::vector<std::pair<std::string, std::string>> NamesIn(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> names;
    std::string section;
    for (const std::string& line : lines) {
        std::string_view t = Trimmed(line);
        // A line whose trimmed text opens with '[' makes the current section its trimmed text up
        // to the first ']', or to the end when there is none: " [ Main ] x" gives "Main". Any
        // other line with '=' adds a key, taken from the untrimmed line before its first '='.
        if (!t.empty() && t.front() == '[') {
            t.remove_prefix(1);
            section = std::string(Trimmed(t.substr(0, t.find(']'))));
        } else if (size_t eq = line.find('='); eq != std::string::npos) {
            names.emplace_back(section, std::string(Trimmed(std::string_view(line).substr(0, eq))));
        }
        // Stopping at 32 names bounds the reads made before and after the write.
        if (names.size() == 32) break;
    }
    return names;
}

bool SameName(std::string_view a, std::string_view b) {
    // Case is folded for ASCII letters only, so a non-ASCII name matches only its exact bytes.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (platform::ReadRegularFile(path, bytes) != platform::LoadStatus::Ok) {
        fuzz::Fail("the written file cannot be read", "", path);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const size_t sectionLength = input.Byte() % 24;
    const size_t keyLength = input.Byte() % 24;
    const std::uint8_t valueChoice = input.Byte();
    const std::string section = WithoutBreaks(input.Take(sectionLength));
    const std::string key = WithoutBreaks(input.Take(keyLength));
    std::string value = WithoutBreaks(input.Take(valueChoice % 64));
    // Now and then a value past the longest that is read back.
    if (valueChoice >= 0xF0 && !value.empty()) {
        while (value.size() < 2100) value += value;
    }
    const std::string text(input.Rest());

    const std::string& path = SettingsPath();
    if (platform::ReplaceFile(path, text) != platform::WriteStatus::Ok) {
        fuzz::Fail("cannot write the starting file", "", path);
    }
    const std::string kBom = "\xEF\xBB\xBF";
    const bool bom = text.starts_with(kBom);
    // The mark is stripped before splitting so the first line compares as text on both sides.
    const std::vector<std::string> before = fuzz::BreakLines(bom ? text.substr(kBom.size()) : text);
    const auto names = NamesIn(before);

    std::vector<std::string> readBefore;
    {
        const IniFile file(path);
        // "\x01" as the default marks a key as absent; this reader is scoped so it is gone before
        // the writer opens the file.
        for (const auto& [s, k] : names) readBefore.push_back(file.ReadString(s, k, "\x01"));
        // Reads the key about to be written, result discarded, so its read path runs on the
        // starting file too.
        file.ReadString(section, key, "default ");
    }

    IniFile file(path);
    file.WriteString(section, key, value);

    const std::string written = ReadBytes(path);
    fuzz::Expect(written.starts_with(kBom) == bom, "the byte-order mark", text, written);
    const std::vector<std::string> after =
        fuzz::BreakLines(bom ? written.substr(kBom.size()) : written);
    const std::string entry = key + "=" + value;
    const std::string header = "[" + section + "]";

    // The old lines, in order, with at most the key's line replaced by the entry; added lines
    // are only the entry and the section's header.
    fuzz::Expect(after.size() >= before.size() && after.size() <= before.size() + 2,
                 "lines added or lost", text, written);
    // Walks the new lines against the old ones in order. The entry stands for an old line only
    // when the counts are equal; otherwise any unmatched line must be the entry or the header, so
    // a file one line longer may only gain the entry, and two longer only the entry and its
    // header.
    size_t i = 0;
    size_t replaced = 0;
    for (const std::string& line : after) {
        if (i < before.size() && line == before[i]) {
            ++i;
        } else if (line == entry && i < before.size() && after.size() == before.size()) {
            ++i;
            ++replaced;
        } else {
            fuzz::Expect(line == entry || line == header, "a line changed or added", text, written);
        }
    }
    // Every old line must have been matched, and at most one of them by the entry.
    fuzz::Expect(i == before.size() && replaced <= 1, "an old line lost", text, written);

    // What was written reads back, through a fresh reader and through the writer.
    const bool readable = key.find('=') == std::string::npos && Trimmed(key) == key &&
                          (key.empty() || key.front() != '[') &&
                          section.find(']') == std::string::npos && Trimmed(section) == section;
    // The read-back is checked only when the key has no '=', no surrounding blanks and no leading
    // '[', and the section has no ']' and no surrounding blanks.
    if (readable) {
        // The expected value is the trimmed value with one pair of matching quotes taken off, cut
        // to 2047 bytes: "  'ab'  " gives "ab".
        std::string_view stored = Trimmed(value);
        if (stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') &&
            stored.back() == stored.front()) {
            stored = stored.substr(1, stored.size() - 2);
        }
        const std::string expected(stored.substr(0, 2047));
        // A fresh reader sees the file on disk; the writer's own read at 367 must agree with it.
        const std::string fresh = IniFile(path).ReadString(section, key, "\x01");
        fuzz::Expect(fresh == expected, "the value read back", expected, fresh);
        const std::string same = file.ReadString(section, key, "\x01");
        fuzz::Expect(same == expected, "the value read back by the writer", expected, same);
    }

    // Names that fail the check above also skip the other-keys check.
    if (!readable) return 0;
    // Every other key reads as before.
    const IniFile reread(path);
    for (size_t n = 0; n < names.size(); ++n) {
        const auto& [s, k] = names[n];
        // The written key is skipped when it matches by ASCII case-folded name in the same
        // section.
        if (SameName(s, section) && SameName(k, key)) continue;
        const std::string now = reread.ReadString(s, k, "\x01");
        // Compared with "\x01" as the default, a key missing before must still be missing.
        fuzz::Expect(now == readBefore[n], "another key changed", readBefore[n], now);
    }
    return 0;
}
