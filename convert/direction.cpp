/*
 * Derives file names for the two conversion directions: a result's name is the queue entry's part
 * before its first dot plus the direction's extension, and a source is any name ending in one of
 * the direction's mask suffixes.
 */
#include "convert/direction.h"

#include "text/ascii.h"

namespace lineshift {

std::string BaseName(std::string_view entry) {
    // The first dot counts, so "a.b.htm" gives "a"; a name without a dot gives an empty base, and
    // TargetName then yields only the extension.
    size_t dot = entry.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(entry.substr(0, dot));
}

std::string_view TargetExtension(Direction direction) {
    return direction == Direction::HtmlToText ? ".txt" : ".html";
}

std::string TargetName(std::string_view entry, Direction direction) {
    return BaseName(entry) + std::string(TargetExtension(direction));
}

std::string_view SourceMask(Direction direction) {
    return direction == Direction::HtmlToText ? "*.htm;*.html;*.shtm;*.shtml" : "*.txt";
}

bool IsSourceName(std::string_view name, Direction direction) {
    // Each pattern is "*" and a suffix in small letters.
    std::string_view mask = SourceMask(direction);
    while (!mask.empty()) {
        const size_t end = mask.find(';');
        const std::string_view pattern = mask.substr(0, end);
        // substr(1) drops the leading "*", so "INDEX.HTM" is tested against ".htm" and matches.
        if (EndsWithIgnoringCase(name, pattern.substr(1))) return true;
        // The last pattern has no ";", so find gives npos, the mask empties and the loop ends.
        mask = end == std::string_view::npos ? std::string_view() : mask.substr(end + 1);
    }
    return false;
}

}  // namespace lineshift
