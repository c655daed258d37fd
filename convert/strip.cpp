#include "convert/strip.h"

#include <algorithm>
#include <cstring>

namespace lineshift {
namespace {

constexpr std::string_view kNbsp = "&nbsp;";

// Deletes `count` characters at 1-based position `p` of the `n` bytes at `d`, ignoring
// positions outside the line and counts that are not positive, and cutting a count that runs
// past the end. Returns the new length.
size_t DeleteAt(char* d, size_t n, std::ptrdiff_t p, std::ptrdiff_t count) {
    const auto size = static_cast<std::ptrdiff_t>(n);
    if (p < 1 || p > size || count <= 0) return n;
    count = std::min(count, size - p + 1);
    std::memmove(d + p - 1, d + p - 1 + count, static_cast<size_t>(size - p + 1 - count));
    return n - static_cast<size_t>(count);
}

std::ptrdiff_t Find1(const char* d, size_t n, char c) {
    const void* hit = std::memchr(d, c, n);
    return hit ? static_cast<const char*>(hit) - d + 1 : 0;
}

// One pass of the line rules, for a line entered while a tag is still open. Only this first
// pass deletes by character counts that do not line up with the "<" and ">" themselves.
size_t PassInsideTag(char* d, size_t n, int& insideTag, Nbsp nbsp) {
    const auto originalLength = static_cast<std::ptrdiff_t>(n);
    const std::ptrdiff_t lt = Find1(d, n, '<');
    const std::ptrdiff_t gt = Find1(d, n, '>');
    if (lt != 0 && gt != 0) n = DeleteAt(d, n, lt, gt - lt + 1);
    if (lt != 0 && gt == 0) {
        n = DeleteAt(d, n, lt, originalLength - lt + 1);
        insideTag = 1;
    }
    if (gt != 0 && insideTag == 1) {
        n = DeleteAt(d, n, 1, gt);
        insideTag = 0;
    }
    if (lt == 0 && gt != 0) n = DeleteAt(d, n, 1, gt);
    if (nbsp == Nbsp::Keep) return n;
    const std::string_view line(d, n);
    if (size_t at = line.find(kNbsp); at != std::string_view::npos) {
        n = DeleteAt(d, n, static_cast<std::ptrdiff_t>(at) + 1,
                     static_cast<std::ptrdiff_t>(kNbsp.size()));
    }
    return n;
}

// Removes "<...>" groups until no pass of the line rules would change the brackets any more,
// with no tag open. Returns the new length; the kept bytes are moved to the front of `d`.
size_t SettleTags(char* d, size_t n, int& insideTag) {
    size_t pos = 0;
    size_t w = 0;
    auto keep = [&](size_t from, size_t to) {
        if (from != w) std::memmove(d + w, d + from, to - from);
        w += to - from;
    };
    for (;;) {
        const char* ltp = static_cast<const char*>(std::memchr(d + pos, '<', n - pos));
        const char* gtp = static_cast<const char*>(std::memchr(d + pos, '>', n - pos));
        if (ltp && gtp && ltp < gtp) {
            // A "<" before the first ">": the group goes, the text around it joins.
            keep(pos, static_cast<size_t>(ltp - d));
            pos = static_cast<size_t>(gtp - d) + 1;
            continue;
        }
        if (ltp && gtp) {
            // The first ">" stands before the first "<": nothing more can be removed.
            keep(pos, n);
        } else if (ltp) {
            // An unclosed "<": everything from it to the end goes and the tag stays open.
            keep(pos, static_cast<size_t>(ltp - d));
            insideTag = 1;
        } else if (gtp) {
            // Only stray ">" left: everything up to the last of them goes, kept text included.
            const char* last = static_cast<const char*>(memrchr(d + pos, '>', n - pos));
            w = 0;
            keep(static_cast<size_t>(last - d) + 1, n);
        } else {
            keep(pos, n);
        }
        return w;
    }
}

// Removes "&nbsp;" until none is left, including ones formed by earlier removals.
size_t RemoveNbsp(char* d, size_t n) {
    if (!std::memchr(d, '&', n)) return n;
    size_t w = 0;
    for (size_t r = 0; r < n; ++r) {
        d[w++] = d[r];
        if (d[r] == ';' && w >= kNbsp.size() &&
            std::memcmp(d + w - kNbsp.size(), kNbsp.data(), kNbsp.size()) == 0) {
            w -= kNbsp.size();
        }
    }
    return w;
}

}  // namespace

// Each pass of the line rules deletes a "<...>" group, a run up to a ">", an unclosed tail
// or one "&nbsp;", and a pass that changes nothing changes nothing ever after; one pass per
// character always reaches that fixed point. It is computed here directly: after the first
// pass of a line entered inside a tag, what goes depends only on where the brackets stand,
// and removing "&nbsp;" (which cannot overlap itself) commutes with the bracket deletions.
size_t StripLineBytes(char* data, size_t length, int& InsideTag, Nbsp nbsp) {
    if (length == 0) return 0;
    if (InsideTag == 1) {
        length = PassInsideTag(data, length, InsideTag, nbsp);
        if (length == 0) return 0;
    }
    length = SettleTags(data, length, InsideTag);
    return nbsp == Nbsp::Keep ? length : RemoveNbsp(data, length);
}

std::string StripLine(std::string_view line, int& InsideTag) {
    std::string s(line);
    s.resize(StripLineBytes(s.data(), s.size(), InsideTag));
    return s;
}

void ConvertHtmlToText(LineList& lines, int& InsideTag) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::span<char> line = lines.Edit(i);
        lines.SetLength(i, StripLineBytes(line.data(), line.size(), InsideTag));
    }
    lines.RemoveEmpty();
}

}  // namespace lineshift
