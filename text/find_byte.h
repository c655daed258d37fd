#pragma once

#include <cstddef>
#include <cstring>

namespace lineshift {

// The first `c` in [p, end), or `end` when there is none: std::find at memchr's speed.
inline const char* FindByte(const char* p, const char* end, char c) {
    const void* hit = std::memchr(p, c, static_cast<size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
}

inline char* FindByte(char* p, char* end, char c) {
    void* hit = std::memchr(p, c, static_cast<size_t>(end - p));
    return hit ? static_cast<char*>(hit) : end;
}

}  // namespace lineshift
