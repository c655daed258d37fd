#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lineshift::platform {

// A failed write of an initialization file; the message names the file.
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An initialization file of "[Section]" header lines and "key=value" lines, read and written
// as bytes. Section and key names match ignoring letter case; only a line whose first
// non-blank character is "[" opens a section, so keys may hold "-", ">", "[" and "]".
class IniFile {
public:
    explicit IniFile(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }

    // The stored value with the blanks around it dropped and one pair of matching quotes
    // removed, at most 2047 bytes; an existing empty value is the empty string. A missing
    // file, section or key gives `def` without its trailing blanks.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;

    // Stores `value` as it is, replacing the key's line in place or adding the key (and the
    // section, and the file) when missing; every other line stays as it was, and a leading
    // byte-order mark is kept. The file is replaced only once written whole and flushed to
    // the disk. Throws IniWriteError "无法写到<path>" on failure, and without writing when
    // the file exists but could not be read (what it holds would be lost) or is not a regular
    // file (a pipe, a device or a folder), or is a link that may not be followed.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    // The file's bytes without a leading UTF-8 byte-order mark, read once for the reads and
    // writes of one object. Only a regular file is read; anything else reads as missing.
    const std::string& Text() const;

    // Where the sections and keys of Text() stand, built on the first read.
    struct Index;
    const Index& Lookup() const;

    std::string m_path;
    mutable std::optional<std::string> m_text;
    mutable std::shared_ptr<Index> m_index;
    mutable bool m_byteOrderMark = false;  // the file starts with one
    mutable bool m_unreadable = false;     // the file exists but could not be read
};

}  // namespace lineshift::platform
