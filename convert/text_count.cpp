#include "convert/text_count.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace lineshift {
namespace {

using Bytes = std::uint8_t __attribute__((vector_size(16)));

// What each byte is to the count: a character (not a blank, not the continuation of one), a
// comma, or the lead byte of a full-width or ideographic comma.
constexpr std::uint8_t kCounted = 1;
constexpr std::uint8_t kComma = 2;
constexpr std::uint8_t kWideLead = 4;
constexpr std::array<std::uint8_t, 256> kCharKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (size_t c = 0; c < 256; ++c) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (!blank && (c & 0xC0) != 0x80) kinds[c] = kCounted;
    }
    kinds[','] |= kComma;
    kinds[0xEF] |= kWideLead;
    kinds[0xE3] |= kWideLead;
    return kinds;
}();

// The lanes of a vector, each 0 or all ones, that stand for the bytes of a piece shorter than
// 16 bytes as ShortVector loads it (kShortLanes[length]), or for the last bytes of a longer
// piece when its last 16 bytes are loaded (kLastLanes[bytes not yet counted]).
using Lanes = std::array<std::uint8_t, 16>;
constexpr std::array<Lanes, 16> kShortLanes = [] {
    std::array<Lanes, 16> lanes{};
    for (size_t n = 0; n < 16; ++n) {
        for (size_t k = 0; k < 16; ++k) {
            bool used = false;
            if (n < 4) {
                used = k < n;
            } else if (n < 8) {
                used = k < 4 || (k < 8 && k - 4 >= 8 - n);
            } else {
                used = k < 8 || k - 8 >= 16 - n;
            }
            lanes[n][k] = used ? 0xFF : 0;
        }
    }
    return lanes;
}();
constexpr std::array<Lanes, 16> kLastLanes = [] {
    std::array<Lanes, 16> lanes{};
    for (size_t r = 0; r < 16; ++r) {
        for (size_t k = 0; k < 16; ++k) lanes[r][k] = k >= 16 - r ? 0xFF : 0;
    }
    return lanes;
}();

Bytes Load(const void* p) {
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Bytes FromHalves(std::uint64_t low, std::uint64_t high) {
    const std::array<std::uint64_t, 2> halves = {low, high};
    return Load(halves.data());
}

std::uint64_t Load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t Load4(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A piece of 1 to 15 bytes in one vector, each byte once or more, without reading past it:
// two loads of 8 bytes that overlap, two of 4, or the first, last and middle bytes. The lanes
// kShortLanes names hold each byte once.
Bytes ShortVector(const char* p, size_t n) {
    if (n >= 8) return FromHalves(Load8(p), Load8(p + n - 8));
    if (n >= 4) return FromHalves(Load4(p) | Load4(p + n - 4) << 32, 0);
    const auto byte = [p](size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    return FromHalves(byte(0) | byte(n - 1) << 8 | byte(n / 2) << 16, 0);
}

// The sum of a vector's 16 lanes.
std::uint32_t SumLanes(Bytes v) {
    std::array<std::uint64_t, 2> halves;
    std::memcpy(halves.data(), &v, sizeof v);
    // Pairs of lanes added into 16 bits each (at most 4 × 255), then those 4 into the top 16.
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FF;
    const std::uint64_t pairs = (halves[0] & kEven) + ((halves[0] >> 8) & kEven) +
                                (halves[1] & kEven) + ((halves[1] >> 8) & kEven);
    return static_cast<std::uint32_t>((pairs * 0x0001000100010001) >> 48);
}

bool AnyLane(Bytes v) {
    std::array<std::uint64_t, 2> halves;
    std::memcpy(halves.data(), &v, sizeof v);
    return (halves[0] | halves[1]) != 0;
}

// What each lane of `v` is: a character, a comma, the lead byte of a wide comma; a lane that
// is true is all ones.
struct LaneKinds {
    Bytes counted;
    Bytes comma;
    Bytes wideLead;
};
[[gnu::always_inline]] inline LaneKinds KindsOf(Bytes v) {
    const auto blank = (v == ' ') | (v == '\t') | (v == '\n') | (v == '\r') | (v == '\f');
    const auto continuation = (v & 0xC0) == 0x80;
    return {reinterpret_cast<Bytes>(~(blank | continuation)), reinterpret_cast<Bytes>(v == ','),
            reinterpret_cast<Bytes>((v == 0xEF) | (v == 0xE3))};
}

// The counts of the lanes of `v` that `used` keeps, added to the sums: a lane that is true is
// all ones, -1, so subtracting it counts one.
struct Sums {
    Bytes chars{};
    Bytes commas{};
    Bytes wideLeads{};

    void Add(Bytes v, Bytes used) {
        const LaneKinds kinds = KindsOf(v);
        chars -= kinds.counted & used;
        commas -= kinds.comma & used;
        wideLeads |= kinds.wideLead & used;
    }
    // Adds the sums to `count`; true when a lead byte of a wide comma was seen.
    bool AddTo(TextCount& count) const {
        count.chars += SumLanes(chars);
        count.commas += SumLanes(commas);
        return AnyLane(wideLeads);
    }
};

// Counts a piece of 1 to 15 bytes into `count`; true when it holds the lead byte of a wide
// comma. Its characters (at most 15) and its commas (16 each) are summed in one: no lane
// holds more than 17, no sum more than 255.
bool CountShort(const char* p, size_t n, TextCount& count) {
    const Bytes used = Load(kShortLanes[n].data());
    const LaneKinds kinds = KindsOf(ShortVector(p, n));
    const Bytes both = ((kinds.counted & 1) | (kinds.comma & 16)) & used;
    std::array<std::uint64_t, 2> halves;
    std::memcpy(halves.data(), &both, sizeof both);
    const auto sum =
        static_cast<std::uint32_t>(((halves[0] + halves[1]) * 0x0101010101010101) >> 56);
    count.chars = sum & 15;
    count.commas = sum >> 4;
    return AnyLane(kinds.wideLead & used);
}

// Full-width (U+FF0C) and ideographic (U+3001) commas.
std::uint32_t WideCommas(std::string_view text) {
    std::uint32_t commas = 0;
    for (std::string_view comma : {"\xEF\xBC\x8C", "\xE3\x80\x81"}) {
        for (size_t at = text.find(comma); at != std::string_view::npos;
             at = text.find(comma, at + comma.size())) {
            ++commas;
        }
    }
    return commas;
}

}  // namespace

TextCount CountText(std::string_view text) {
    const char* const p = text.data();
    const size_t n = text.size();
    TextCount count;
    bool wide = false;
    if (n < 16) {
        if (n == 0) return count;
        wide = CountShort(p, n, count);
    } else {
        constexpr Lanes kAll = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const Bytes all = Load(kAll.data());
        Sums sums;
        int rounds = 0;  // each lane's count stays below 256 for 255 of them
        auto room = [&] {
            if (rounds < 255) return;
            wide |= sums.AddTo(count);
            sums = Sums();
            rounds = 0;
        };
        size_t i = 0;
        for (; i + 16 <= n; i += 16, ++rounds) {
            room();
            sums.Add(Load(p + i), all);
        }
        // The bytes left, as the last 16 bytes of the piece.
        if (i < n) {
            room();
            sums.Add(Load(p + n - 16), Load(kLastLanes[n - i].data()));
        }
        wide |= sums.AddTo(count);
    }
    if (wide) count.commas += WideCommas(text);
    return count;
}

TextCount PlainCountText(std::string_view text) {
    TextCount count;
    bool wide = false;
    for (char c : text) {
        const std::uint8_t kind = kCharKinds[static_cast<unsigned char>(c)];
        count.chars += kind & kCounted;
        count.commas += (kind >> 1) & 1;
        wide |= (kind & kWideLead) != 0;
    }
    if (wide) count.commas += WideCommas(text);
    return count;
}

}  // namespace lineshift
