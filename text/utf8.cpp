#include "text/utf8.h"

#include <cstring>

#include "text/byte_scan.h"

namespace lineshift {

Utf8Sequence ReadUtf8(std::string_view bytes) {
    const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const unsigned char c = *p;
    if (c < 0x80) return {Utf8Kind::Valid, 1};
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        if (c == 0xE0) low = 0xA0;   // shorter forms
        if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        if (c == 0xF0) low = 0x90;   // shorter forms
        if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return {Utf8Kind::Invalid, 1};
    }
    const unsigned char* q = p + 1;
    for (int i = 0; i < more; ++i, ++q) {
        if (q == end) return {Utf8Kind::Cut, bytes.size()};
        if (*q < low || *q > high) return {Utf8Kind::Invalid, static_cast<size_t>(q - p)};
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Kind::Valid, static_cast<size_t>(q - p)};
}

Utf8Prefix ValidUtf8Prefix(std::string_view bytes) {
    // ASCII is skipped 64 bytes at a time in the widest vector width the processor has; each
    // other character is read by ReadUtf8.
    return WithWidth(
        ChosenWidth(), [bytes](auto tag) __attribute__((always_inline))->Utf8Prefix {
            using Scan = typename decltype(tag)::Scan;
            const char* const start = bytes.data();
            const char* const end = start + bytes.size();
            const char* p = start;
            while (p < end) {
                if (end - p >= 64) {
                    const std::uint64_t high = Scan::HighBits(p);
                    if (high == 0) {
                        p += 64;
                        continue;
                    }
                    p += __builtin_ctzll(high);
                } else if (end - p >= 8) {
                    std::uint64_t eight;
                    std::memcpy(&eight, p, 8);
                    if ((eight & 0x8080808080808080ull) == 0) {
                        p += 8;
                        continue;
                    }
                }
                if (static_cast<unsigned char>(*p) < 0x80) {
                    ++p;
                    continue;
                }
                const Utf8Sequence s = ReadUtf8(std::string_view(p, static_cast<size_t>(end - p)));
                if (s.kind == Utf8Kind::Invalid) break;
                if (s.kind == Utf8Kind::Cut) return {static_cast<size_t>(p - start), s.length};
                p += s.length;
            }
            return {static_cast<size_t>(p - start), 0};
        });
}

}  // namespace lineshift
