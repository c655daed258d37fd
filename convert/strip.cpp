#include "convert/strip.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/byte_scan.h"

namespace lineshift {
namespace {

constexpr std::string_view kNbsp = "&nbsp;";

// Removes "&nbsp;" from the bytes [begin, end) until none is left, including ones formed by
// earlier removals. Returns the new end. Only the ";" of each candidate needs a look.
char* RemoveNbsp(char* begin, char* end) {
    char* amp = static_cast<char*>(std::memchr(begin, '&', static_cast<size_t>(end - begin)));
    if (!amp) return end;
    char* w = amp;
    const char* r = amp;
    while (r < end) {
        const char* semi =
            static_cast<const char*>(std::memchr(r, ';', static_cast<size_t>(end - r)));
        const char* upTo = semi ? semi + 1 : end;
        const auto count = static_cast<size_t>(upTo - r);
        if (w != r) std::memmove(w, r, count);
        w += count;
        r = upTo;
        if (semi && w - begin >= static_cast<std::ptrdiff_t>(kNbsp.size()) &&
            std::memcmp(w - kNbsp.size(), kNbsp.data(), kNbsp.size()) == 0) {
            w -= kNbsp.size();
        }
    }
    return w;
}

bool IsSpecial(char c) {
    return c == '<' || c == '>' || c == '&' || c == '\r' || c == '\n';
}

struct Masks {
    std::uint64_t all;     // the bytes that matter: "<", ">", "&" and, between lines, CR and LF
    std::uint64_t breaks;  // CR and LF
    std::uint64_t gt;      // ">"
    std::uint64_t lt;      // "<"
    std::uint64_t amp;     // "&"
};

// Classifies the 64 bytes at `p`, one bit per byte.
template <bool kLines, class Scan>
__attribute__((always_inline)) inline Masks Classify(const char* p) {
    if constexpr (kLines) {
        const auto [gt, breaks, lt, amp] =
            Scan::template Match<ByteSet<'>'>, ByteSet<'\r', '\n'>, ByteSet<'<'>, ByteSet<'&'>>(p);
        return {gt | breaks | lt | amp, breaks, gt, lt, amp};
    } else {
        const auto [gt, other] = Scan::template Match<ByteSet<'>'>, ByteSet<'<', '&'>>(p);
        return {gt | other, 0, gt, 0, 0};
    }
}

// For each bit, whether an odd number of the bits up to and including it are set.
inline std::uint64_t PrefixXor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

}  // namespace

HtmlToText::HtmlToText(int& InsideTag, OutputBuffer& out, Nbsp nbsp, VectorWidth width)
    : m_insideTag(InsideTag),
      m_out(out),
      m_width(width),
      m_removeNbsp(nbsp == Nbsp::Remove),
      m_entry(InsideTag == 1) {}

// A line is stripped as if by one pass per byte of the line, each pass finding the first "<"
// and the first ">" and deleting by their positions (tests/reference/reference_strip.cpp runs
// those passes literally, and the tests compare against it). Here the passes come down to a
// small state machine over the bytes that matter, with every line entered as follows:
// - kOut copies bytes. A "<" starts a group (kIn) that the next ">" removes; when the line
//   ends first, the text from the "<" on goes and the tag stays open. A ">" met first (kGtFirst)
//   keeps the rest of the line whole if a "<" still follows (kVerbatim); if none follows, the
//   line's output up to its last ">" goes, text kept before included.
// - A line begun inside a tag (m_entry) is treated as above until its first ">", which closes
//   the tag. The first pass then deletes character counts that do not line up
//   with the brackets: with a "<" at lt before that ">" at gt (both from the line's start),
//   the first 2 gt - lt + 2 bytes go (kSkip); without one, the first gt + 1 bytes go, and
//   gt + 1 more when no "<" follows on the line at all (m_ambiguous, settled at the line's end).
// "&nbsp;" is removed from the line's output at its end, which gives the same bytes as
// removing it pass by pass.
template <bool kLines, class Scan>
__attribute__((always_inline)) inline void HtmlToText::Run(const char* b, size_t n, char* ob,
                                                           char*& end) {
    char* o = end;  // kept in a register: the bytes written through it could alias `end`
    State state = m_state;
    bool entry = m_entry;
    bool ambiguous = m_ambiguous;
    bool amp = m_amp;
    const std::uint64_t off = m_offset;
    std::uint64_t lineStart = m_lineStart;
    size_t lineOut = m_lineOut;
    size_t span = 0;  // where the bytes being kept start, in the block

    auto copy = [&](size_t from, size_t to) {
        const size_t count = to - from;
#if defined(__SSE2__)
        // Between lines the output is a buffer of its own with room to spare behind its end:
        // short spans, the common case, are copied 32 bytes at a time without a call.
        if (kLines && count <= 32 && from + 32 <= n) {
            const auto* s = reinterpret_cast<const __m128i*>(b + from);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_loadu_si128(s + 1));
            o += count;
            return;
        }
#endif
        if (count) {
            std::memmove(o, b + from, count);
            o += count;
        }
    };
    auto leaveSkip = [&](size_t i) {
        if (m_skipUntil > off + i) return false;
        state = kOut;
        span = static_cast<size_t>(m_skipUntil - off);
        return true;
    };
    auto outputOfLine = [&](size_t i) {  // the line's output length with the span up to i
        return static_cast<std::uint64_t>(o - (ob + lineOut)) + (i - span);
    };
    auto endLine = [&](size_t i) __attribute__((always_inline)) {
        if (kLines && lineStart == off + i) {  // an empty line: nothing about it can change
            lineStart = off + i + 1;
            span = i + 1;
            return;
        }
        if (state == kSkip) leaveSkip(i);
        if (state < kIn) copy(span, i);
        if (state == kIn) m_insideTag = 1;
        char* const ls = ob + lineOut;
        std::uint64_t cut = 0;
        if (state == kGtFirst) cut = m_lastGt + 1;
        if (ambiguous) cut = std::max(cut, m_ambiguousSkip);
        if (cut) {
            const auto have = static_cast<size_t>(o - ls);
            const auto drop = static_cast<size_t>(std::min<std::uint64_t>(cut, have));
            std::memmove(ls, ls + drop, have - drop);
            o -= drop;
        }
        if (amp) o = RemoveNbsp(ls, o);
        // Here the line's stripped text stands at [ls, o): the one place where a finished
        // line is complete.
        if (kLines && o != ls) {
            *o++ = '\r';
            *o++ = '\n';
            lineOut = static_cast<size_t>(o - ob);
        }
        state = kOut;
        entry = m_insideTag == 1;
        ambiguous = false;
        amp = false;
        lineStart = off + i + 1;
        span = i + 1;
    };

    for (size_t base = 0; base < n; base += 64) {
        Masks m;
        if (n - base >= 64) {
            m = Classify<kLines, Scan>(b + base);
        } else {
            char tail[64] = {};
            std::memcpy(tail, b + base, n - base);
            m = Classify<kLines, Scan>(tail);
        }
        if constexpr (kLines) {
            // The common chunk, taken whole: tags opened by "<" and closed by the next ">"
            // without a "<" between, the breaks outside them, and in the kept text no "&" but
            // whole "&nbsp;"s (removed) and ones that can never begin one. Its output is the
            // bytes outside the tags, line by line, with the lines left empty dropped; any other
            // chunk goes byte by byte below. (A removed "&nbsp;" may have carried the kept span
            // past the chunk's start.)
            if (!entry && !ambiguous && !amp && ((state == kOut && span <= base) || state == kIn) &&
                n - base >= 64) {
                // Set from each "<" up to the byte before its ">".
                std::uint64_t inside = PrefixXor(m.lt | m.gt);
                if (state == kIn) inside = ~inside;
                std::uint64_t keep = ~(inside | m.gt | m.breaks);
                bool whole = (m.lt & ~inside) == 0 && ((m.gt | m.breaks) & inside) == 0;
                if (whole && m_removeNbsp) {
                    for (std::uint64_t a = m.amp & keep; a && whole; a &= a - 1) {
                        const int j = __builtin_ctzll(a);
                        const size_t i = base + static_cast<size_t>(j);
                        if (i + kNbsp.size() > n) {
                            whole = false;
                            break;
                        }
                        size_t k = 1;
                        while (k < kNbsp.size() && b[i + k] == kNbsp[k]) ++k;
                        if (k == kNbsp.size() && j + kNbsp.size() <= 64) {
                            // As below: a whole "&nbsp;" goes at once.
                            keep &= ~(((std::uint64_t{1} << kNbsp.size()) - 1) << j);
                            continue;
                        }
                        // As below: "&" then bytes that part from "&nbsp;" at an ordinary byte
                        // can never begin one.
                        whole = k < kNbsp.size() && !IsSpecial(b[i + k]);
                    }
                }
                if (whole) {
                    if (state == kOut) copy(span, base);
                    // A break right behind another only ends an empty line.
                    std::uint64_t breaks = m.breaks & ~(m.breaks << 1);
                    std::uint64_t from = ~std::uint64_t{0};  // the current line's bits
                    for (;;) {
                        const std::uint64_t upTo = breaks ? (breaks & (0 - breaks)) - 1 : from;
                        std::uint64_t runs = keep & from & upTo;
                        if constexpr (Scan::kCompresses) {
                            // The output has room to spare behind its end (see Feed).
                            o += Scan::Compress(b + base, runs, o);
                            runs = 0;
                        }
                        while (runs) {
                            const int start = __builtin_ctzll(runs);
                            const std::uint64_t rest = ~(runs >> start);
                            const int length = rest ? __builtin_ctzll(rest) : 64;
                            copy(base + static_cast<size_t>(start),
                                 base + static_cast<size_t>(start + length));
                            runs &= (~std::uint64_t{0} << (start + length - 1)) << 1;
                        }
                        if (!breaks) break;
                        if (o != ob + lineOut) {
                            *o++ = '\r';
                            *o++ = '\n';
                            lineOut = static_cast<size_t>(o - ob);
                        }
                        from = (~std::uint64_t{0} << __builtin_ctzll(breaks)) << 1;
                        breaks &= breaks - 1;
                    }
                    if (m.breaks) {
                        lineStart =
                            off + base + 64 - static_cast<size_t>(__builtin_clzll(m.breaks));
                    }
                    state = (inside >> 63) ? kIn : kOut;
                    span = base + 64;
                    continue;
                }
            }
        }
        std::uint64_t mask = m.all;
        if (kLines && lineStart == off + base) {
            // At the start of a line: the breaks ahead only end empty lines, which go.
            const std::uint64_t rest = ~m.breaks;
            const int lead = rest ? __builtin_ctzll(rest) : 64;
            if (lead == 64) {
                lineStart += 64;
                span = base + 64;
                continue;
            }
            lineStart += static_cast<std::uint64_t>(lead);
            span = base + static_cast<size_t>(lead);
            mask &= ~std::uint64_t{0} << lead;
        }
        while (mask) {
            const size_t i = base + static_cast<size_t>(__builtin_ctzll(mask));
            mask &= mask - 1;
            switch (b[i]) {
                case '<':
                    if (state == kSkip && !leaveSkip(i)) break;
                    if (state == kOut) {
                        copy(span, i);
                        ambiguous = false;
                        const size_t j = i - base;
                        if (!entry && j < 63) {
                            // Most groups close within the same 64 bytes: remove them at once.
                            const std::uint64_t ahead =
                                (m.gt | m.breaks) & (~std::uint64_t{0} << (j + 1));
                            const size_t k =
                                ahead ? static_cast<size_t>(__builtin_ctzll(ahead)) : 64;
                            if (k < 64 && ((m.gt >> k) & 1)) {
                                span = base + k + 1;
                                mask = k == 63 ? 0 : mask & (~std::uint64_t{0} << (k + 1));
                                break;
                            }
                        }
                        state = kIn;
                        if (entry) m_firstLt = off + i;
                    } else if (state == kGtFirst) {
                        state = kVerbatim;
                        ambiguous = false;
                    }
                    break;
                case '>':
                    if (state == kSkip && !leaveSkip(i)) break;
                    if (state == kOut) {
                        if (entry) {
                            entry = false;
                            m_insideTag = 0;
                            o = ob + lineOut;
                            span = i + 1;
                            ambiguous = true;
                            m_ambiguousSkip = off + i - lineStart + 1;
                        } else {
                            m_lastGt = outputOfLine(i);
                            state = kGtFirst;
                        }
                    } else if (state == kIn) {
                        if (entry) {
                            entry = false;
                            m_insideTag = 0;
                            o = ob + lineOut;
                            const std::uint64_t gt = off + i - lineStart;
                            const std::uint64_t lt = m_firstLt - lineStart;
                            m_skipUntil = lineStart + 2 * gt - lt + 2;
                            state = kSkip;
                        } else {
                            state = kOut;
                            span = i + 1;
                        }
                    } else if (state == kGtFirst) {
                        m_lastGt = outputOfLine(i);
                    }
                    break;
                case '&':
                    if (!m_removeNbsp) break;
                    if (state == kSkip && !leaveSkip(i)) break;
                    if (state >= kIn) break;
                    if (i + kNbsp.size() <= n) {
                        size_t k = 1;
                        while (k < kNbsp.size() && b[i + k] == kNbsp[k]) ++k;
                        if (k == kNbsp.size() && !ambiguous) {
                            // A whole "&nbsp;" goes at once. (Not while a count-based cut of
                            // the line's start is pending: it must count these bytes.)
                            copy(span, i);
                            span = i + kNbsp.size();
                            break;
                        }
                        // A "&" followed by bytes that part from "&nbsp;" at an ordinary byte
                        // can never begin one, whatever else the line loses.
                        if (k < kNbsp.size() && !IsSpecial(b[i + k])) break;
                    }
                    amp = true;
                    break;
                default: {
                    endLine(i);
                    if constexpr (kLines) {
                        // The breaks right behind this one only end empty lines, which go.
                        const size_t j = i - base;
                        if (j == 63) break;
                        const int run = __builtin_ctzll(~(m.breaks >> (j + 1)));
                        if (run == 0) break;
                        lineStart += static_cast<std::uint64_t>(run);
                        span += static_cast<size_t>(run);
                        const size_t next = j + 1 + static_cast<size_t>(run);
                        mask = next >= 64 ? 0 : mask & (~std::uint64_t{0} << next);
                    }
                    break;
                }
            }
        }
    }
    if constexpr (kLines) {
        if (state == kSkip) leaveSkip(n);
        if (state < kIn) copy(span, n);
        m_state = state;
        m_entry = entry;
        m_ambiguous = ambiguous;
        m_amp = amp;
        m_offset = off + n;
        m_lineStart = lineStart;
        m_lineOut = lineOut;
    } else {
        endLine(n);
    }
    end = o;
}

void HtmlToText::RunLines(const char* block, size_t length, char*& end) {
    WithWidth(
        m_width, [&](auto tag) __attribute__((always_inline)) {
            Run<true, typename decltype(tag)::Scan>(block, length, m_out.data(), end);
        });
}

void HtmlToText::Feed(std::string_view block) {
    const size_t n = block.size();
    // Each byte gives at most two (a one-byte line and its CR LF from two), and the copies may
    // write a whole vector past the output's end.
    char* end = m_out.Reserve(2 * n + 128);
    RunLines(block.data(), n, end);
    m_out.SetEnd(end);
}

void HtmlToText::Finish() {
    if (m_lineStart == m_offset) return;
    // A line break after the last byte ends the last line.
    static const char kBreak = '\n';
    const std::uint64_t offset = m_offset;
    char* end = m_out.Reserve(64);
    RunLines(&kBreak, 1, end);
    m_out.SetEnd(end);
    m_offset = offset;
}

void HtmlToText::DropFinished() {
    m_out.DropFront(m_lineOut);
    m_lineOut = 0;
}

size_t HtmlToText::StripInPlace(char* data, size_t length) {
    m_state = kOut;
    m_entry = m_insideTag == 1;
    m_ambiguous = false;
    m_amp = false;
    m_offset = 0;
    m_lineStart = 0;
    m_lineOut = 0;
    char* end = data;
    WithWidth(
        m_width, [&](auto tag) __attribute__((always_inline)) {
            Run<false, typename decltype(tag)::Scan>(data, length, data, end);
        });
    return static_cast<size_t>(end - data);
}

size_t StripLineBytes(char* data, size_t length, int& InsideTag, Nbsp nbsp, VectorWidth width) {
    if (length == 0) return 0;
    OutputBuffer unused;
    HtmlToText stripper(InsideTag, unused, nbsp, width);
    return stripper.StripInPlace(data, length);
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
