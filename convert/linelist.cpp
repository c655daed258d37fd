#include "convert/linelist.h"

#include <cstring>

#include "convert/errors.h"
#include "platform/fileio.h"

namespace lineshift {

void SplitLines(std::string&& bytes, LineList& lines) {
    lines.clear();
    if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
        bytes.resize(static_cast<size_t>(static_cast<const char*>(nul) - bytes.data()));
    }
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    // The next CR and LF are each searched once and remembered, so files broken by CR
    // alone or LF alone are split in one linear sweep.
    auto find = [end](const char* from, char c) {
        const void* hit = std::memchr(from, c, static_cast<size_t>(end - from));
        return hit ? static_cast<const char*>(hit) : end;
    };
    const char* nextCr = find(begin, '\r');
    const char* nextLf = find(begin, '\n');
    const char* lineStart = begin;
    while (lineStart < end) {
        if (nextCr < lineStart) nextCr = find(lineStart, '\r');
        if (nextLf < lineStart) nextLf = find(lineStart, '\n');
        const char* brk = nextCr < nextLf ? nextCr : nextLf;
        if (brk == end) break;
        if (lineStart == begin && brk + 1 >= end && *brk == '\n') {
            bytes.resize(static_cast<size_t>(brk - begin));
            lines.push_back(std::move(bytes));  // a single line: keep the buffer
            return;
        }
        lines.emplace_back(lineStart, brk);
        lineStart = brk + 1;
        if (*brk == '\r' && lineStart < end && *lineStart == '\n') ++lineStart;
    }
    if (lineStart < end) {
        if (lineStart == begin) {
            lines.push_back(std::move(bytes));  // no break at all: keep the buffer
        } else {
            lines.emplace_back(lineStart, end);
        }
    }
}

std::string JoinLines(const LineList& lines) {
    size_t total = 0;
    for (const std::string& line : lines) total += line.size() + 2;
    std::string out;
    out.resize(total);
    char* q = out.data();
    for (const std::string& line : lines) {
        std::memcpy(q, line.data(), line.size());
        q += line.size();
        *q++ = '\r';
        *q++ = '\n';
    }
    return out;
}

void LoadLines(const std::string& path, LineList& lines) {
    std::string bytes;
    if (platform::ReadWholeFile(path, bytes) != platform::ReadStatus::Ok) {
        throw ConvertError(kMsgCannotOpen + path);
    }
    SplitLines(std::move(bytes), lines);
}

void SaveLines(const LineList& lines, const std::string& path) {
    switch (platform::ReplaceFile(path, JoinLines(lines))) {
        case platform::WriteStatus::Ok:
            return;
        case platform::WriteStatus::CreateFailed:
            throw ConvertError(kMsgCannotCreate + path);
        case platform::WriteStatus::WriteFailed:
            throw ConvertError(kMsgStreamWrite);
    }
}

}  // namespace lineshift
