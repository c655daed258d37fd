#include "convert/text_count.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "text/byte_scan.h"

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

// Counts a piece of 4 to 15 bytes into `count`; true when it holds the lead byte of a wide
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

#if defined(LINESHIFT_X86_64)
// A byte's kind for the 32-byte count, found from its two halves (a table lookup each, the
// two ANDed): bit 0 a blank below 0x10, bit 1 a space, bit 2 a continuation byte, bit 3 a
// comma, bit 4 the lead byte of a wide comma. A byte counts when none of bits 0 to 2 is set.
constexpr std::uint8_t kLowCtrlBlank = 1;
constexpr std::uint8_t kSpace = 2;
constexpr std::uint8_t kContinuation = 4;
constexpr std::uint8_t kCommaBit = 8;
constexpr std::uint8_t kWideBit = 16;
constexpr Lanes kByLowHalf = [] {
    Lanes bits{};
    for (size_t low = 0; low < 16; ++low) {
        std::uint8_t b = kContinuation;
        if (low == 0x9 || low == 0xA || low == 0xC || low == 0xD) b |= kLowCtrlBlank;
        if (low == 0x0) b |= kSpace;
        if (low == 0xC) b |= kCommaBit;
        if (low == 0x3 || low == 0xF) b |= kWideBit;
        bits[low] = b;
    }
    return bits;
}();
constexpr Lanes kByHighHalf = [] {
    Lanes bits{};
    bits[0x0] = kLowCtrlBlank;
    bits[0x2] = kSpace | kCommaBit;
    for (size_t high = 0x8; high <= 0xB; ++high) bits[high] = kContinuation;
    bits[0xE] = kWideBit;
    return bits;
}();
// 32 lanes of nothing, then 32 of all ones: loaded from `r` on, the last r lanes are set.
constexpr std::array<std::uint8_t, 64> kLast32 = [] {
    std::array<std::uint8_t, 64> lanes{};
    for (size_t k = 32; k < 64; ++k) lanes[k] = 0xFF;
    return lanes;
}();

// The sum of the 32 lanes of `v`.
LINESHIFT_TARGET_AVX2 std::uint32_t SumLanes32(__m256i v) {
    const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si64(half) +
                                      _mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

// The running sums of the 32-byte count.
struct Sums32 {
    __m256i chars;   // each lane: how many of its bytes count, as a negative
    __m256i commas;  // each lane: its commas, times 8
    __m256i seen;    // every kind met, ORed
};

// Adds the lanes of `v` that `used` keeps to the sums.
[[gnu::always_inline]] LINESHIFT_TARGET_AVX2 inline void Add32(Sums32& sums, __m256i v,
                                                               __m256i used) {
    const __m256i halfMask = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kByLowHalf.data())));
    const __m256i high = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kByHighHalf.data())));
    const __m256i lowKinds = _mm256_shuffle_epi8(low, _mm256_and_si256(v, halfMask));
    const __m256i highKinds =
        _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), halfMask));
    const __m256i kinds = _mm256_and_si256(_mm256_and_si256(lowKinds, highKinds), used);
    const __m256i notCounted = _mm256_set1_epi8(kLowCtrlBlank | kSpace | kContinuation);
    const __m256i counts =
        _mm256_cmpeq_epi8(_mm256_and_si256(kinds, notCounted), _mm256_setzero_si256());
    sums.chars = _mm256_sub_epi8(sums.chars, _mm256_and_si256(counts, used));
    sums.commas =
        _mm256_add_epi8(sums.commas, _mm256_and_si256(kinds, _mm256_set1_epi8(kCommaBit)));
    sums.seen = _mm256_or_si256(sums.seen, kinds);
}

// Adds the sums to `count` and empties them.
LINESHIFT_TARGET_AVX2 void Flush32(Sums32& sums, TextCount& count) {
    count.chars += SumLanes32(sums.chars);
    count.commas += SumLanes32(sums.commas) / kCommaBit;
    sums.chars = _mm256_setzero_si256();
    sums.commas = _mm256_setzero_si256();
}

// Counts a piece of 32 bytes or more 32 at a time (AVX2), the last 32 bytes masked where they
// overlap the ones before; true when it holds the lead byte of a wide comma.
LINESHIFT_TARGET_AVX2 bool CountLong32(const char* p, size_t n, TextCount& count) {
    Sums32 sums = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    const __m256i all = _mm256_set1_epi8(-1);
    int rounds = 0;  // a lane's sums stay below 256 for 31 rounds (the commas counted × 8)
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        Add32(sums, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), all);
        if (++rounds == 31) {
            Flush32(sums, count);
            rounds = 0;
        }
    }
    if (i < n) {
        Add32(sums, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32)),
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLast32.data() + (n - i))));
    }
    Flush32(sums, count);
    return !_mm256_testz_si256(sums.seen, _mm256_set1_epi8(kWideBit));
}
#endif

// The width CountText counts in, found when the program starts.
const VectorWidth kCountWidth = ChosenWidth();

[[gnu::always_inline]] inline TextCount Count(std::string_view text, VectorWidth width) {
    const char* const p = text.data();
    const size_t n = text.size();
    TextCount count;
    bool wide = false;
    if (n < 4) {
        // Nearly half a page's texts are one byte, the line break between two tags: a byte
        // at a time costs less than making a vector of them.
        for (size_t i = 0; i < n; ++i) {
            const std::uint8_t kind = kCharKinds[static_cast<unsigned char>(p[i])];
            count.chars += kind & kCounted;
            count.commas += (kind >> 1) & 1;
            wide |= (kind & kWideLead) != 0;
        }
    } else if (n < 16) {
        wide = CountShort(p, n, count);
#if defined(LINESHIFT_X86_64)
    } else if (n >= 32 && width >= VectorWidth::Avx2) {
        wide = CountLong32(p, n, count);
#endif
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

}  // namespace

TextCount CountText(std::string_view text) {
    return Count(text, kCountWidth);
}

TextCount CountText(std::string_view text, VectorWidth width) {
    return Count(text, width);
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
