// The HTML stripper's pass over a block: the state machine that HtmlToText runs, in one
// translation unit with everything it inlines, built once for each vector width.

#include <algorithm>
#include <cstring>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/nbsp.h"
#include "convert/strip.h"
#include "convert/strip_masks.h"
#include "text/byte_scan.h"

namespace lineshift {

using strip::Classify;
using strip::IsSpecial;
using strip::Masks;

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
//   These two cuts alone fall where the bytes say nothing of: in UTF-8 text (SetUtf8) the
//   piece of a character they leave at the start of the line's output goes at its end.
// "&nbsp;" is removed from the line's output at its end, which gives the same bytes as
// removing it pass by pass.
//
// A Pass is one run of that machine over a block: the converter's state of the current line
// is loaded into it, kept in registers while the block is classified 64 bytes at a time, and
// stored back at the end. Its steps are all inlined into the run (and so into the code built
// for the vector width): the object never leaves the registers and the steps cost no calls.
//
// With kNul the pass also looks for the first NUL byte, where the text ends, while it goes,
// rather than in a pass of its own over the block: the bytes in front of the NUL convert as
// the block cut there would (see LookForNul).
template <bool kLines, class Scan, bool kNul>
class HtmlToText::Pass {
public:
    // The block is the `length` bytes at `block`; the output starts at `out` (the line being
    // made starts at m_lineOut in it) and has been written up to `end`.
    [[gnu::always_inline]] Pass(HtmlToText& converter, const char* block, size_t length, char* out,
                                char* end)
        : m_c(converter),
          m_b(block),
          m_n(length),
          m_ob(out),
          m_o(end),
          m_state(converter.m_state),
          m_entry(converter.m_entry),
          m_ambiguous(converter.m_ambiguous),
          m_amp(converter.m_amp),
          m_off(converter.m_offset),
          m_lineStart(converter.m_lineStart),
          m_lineOut(converter.m_lineOut) {}

    // Converts the block; returns the new end of the output.
    [[gnu::always_inline]] char* Run() {
        if constexpr (kNul) {
            // Each chunk is classified a chunk ahead, its NULs with it, so that the block ends
            // at a NUL in the 128 bytes from a chunk's start before the chunk is converted.
            // No step of a chunk looks further than that past its start (a "&nbsp;" read on,
            // a short copy of 32 bytes), and each step that may look past the block's end
            // asks m_n first: so every step of every chunk sees the end where a block cut at
            // the NUL would have it, and converts alike.
            Masks next = m_n > 0 ? ClassifyAhead(0) : Masks{};
            for (size_t base = 0; base < m_n; base += 64) {
                const Masks m = next;
                if (base + 64 < m_n) next = ClassifyAhead(base + 64);
                ConvertChunk(m, base);
            }
        } else {
            for (size_t base = 0; base < m_n; base += 64) ConvertChunk(ClassifyChunk(base), base);
        }
        if constexpr (kLines) {
            if (m_state == kSkip) LeaveSkip(m_n);
            if (m_state < kIn) Copy(m_span, m_n);
            m_c.m_state = m_state;
            m_c.m_entry = m_entry;
            m_c.m_ambiguous = m_ambiguous;
            m_c.m_amp = m_amp;
            m_c.m_offset = m_off + m_n;
            m_c.m_lineStart = m_lineStart;
            m_c.m_lineOut = m_lineOut;
        } else {
            EndLine(m_n);
        }
        return m_o;
    }

private:
    [[gnu::always_inline]] void ConvertChunk(const Masks& m, size_t base) {
        if constexpr (kLines) {
            if (TakeWholeChunk(m, base)) return;
            if (SkipEmptyLinesAhead(m, base)) return;
        }
        ScanChunk(m, base);
    }

    // The bits of the 64 bytes from `base`; a short end of the block is padded with zeros.
    [[gnu::always_inline]] Masks ClassifyChunk(size_t base) const {
        if (m_n - base >= 64) return Classify<kLines, Scan>(m_b + base);
        char tail[64] = {};
        std::memcpy(tail, m_b + base, m_n - base);
        return Classify<kLines, Scan>(tail);
    }

    // The bits of the 64 bytes from `at` with kNul: where they hold a NUL, the block ends
    // there, and the bits of the bytes from it on are cleared, as a chunk cut there has none.
    [[gnu::always_inline]] Masks ClassifyAhead(size_t at) {
        Masks m;
        std::uint64_t nul;
        if (m_n - at >= 64) {
            std::tie(m, nul) = strip::ClassifyWithNul<kLines, Scan>(m_b + at);
        } else {
            char tail[64] = {};
            std::memcpy(tail, m_b + at, m_n - at);
            std::tie(m, nul) = strip::ClassifyWithNul<kLines, Scan>(tail);
            nul &= (std::uint64_t{1} << (m_n - at)) - 1;
        }
        if (nul) [[unlikely]] {
            const auto first = static_cast<size_t>(__builtin_ctzll(nul));
            m_n = at + first;
            m_nul = m_n;
            const std::uint64_t before = (std::uint64_t{1} << first) - 1;
            m.all &= before;
            m.breaks &= before;
            m.gt &= before;
            m.lt &= before;
            m.amp &= before;
        }
        return m;
    }

public:
    // The offset of the NUL the block ended at, or npos.
    size_t Nul() const { return m_nul; }

private:
    // The text copy: appends the block's bytes [from, to) to the output.
    [[gnu::always_inline]] void Copy(size_t from, size_t to) {
        const size_t count = to - from;
#if defined(__SSE2__)
        // Between lines the output is a buffer of its own with room to spare behind its end:
        // short spans, the common case, are copied 32 bytes at a time without a call.
        if (kLines && count <= 32 && from + 32 <= m_n) {
            const auto* s = reinterpret_cast<const __m128i*>(m_b + from);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_o), _mm_loadu_si128(s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_o + 16), _mm_loadu_si128(s + 1));
            m_o += count;
            return;
        }
#endif
        if (count) {
            std::memmove(m_o, m_b + from, count);
            m_o += count;
        }
    }

    // Ends kSkip when the bytes to skip end at or before `i`; false while they go on.
    [[gnu::always_inline]] bool LeaveSkip(size_t i) {
        if (m_c.m_skipUntil > m_off + i) return false;
        m_state = kOut;
        m_span = static_cast<size_t>(m_c.m_skipUntil - m_off);
        return true;
    }

    // The line's output length with the kept span up to `i`.
    [[gnu::always_inline]] std::uint64_t OutputOfLine(size_t i) const {
        return static_cast<std::uint64_t>(m_o - (m_ob + m_lineOut)) + (i - m_span);
    }

    // Adds CR LF behind a line whose output is not empty.
    [[gnu::always_inline]] void EndOutputLine() {
        if (m_o == m_ob + m_lineOut) return;
        *m_o++ = '\r';
        *m_o++ = '\n';
        m_lineOut = static_cast<size_t>(m_o - m_ob);
    }

    // The line end at `i`: settles the cuts left pending, removes "&nbsp;" and starts the next
    // line.
    [[gnu::always_inline]] void EndLine(size_t i) {
        if (kLines && m_lineStart == m_off + i) {  // an empty line: nothing about it can change
            m_lineStart = m_off + i + 1;
            m_span = i + 1;
            return;
        }
        if (m_state == kSkip) LeaveSkip(i);
        if (m_state < kIn) Copy(m_span, i);
        if (m_state == kIn) m_c.m_insideTag = 1;
        char* const ls = m_ob + m_lineOut;
        std::uint64_t cut = 0;
        if (m_state == kGtFirst) cut = m_c.m_lastGt + 1;
        if (m_ambiguous) cut = std::max(cut, m_c.m_ambiguousSkip);
        if (cut) {
            const auto have = static_cast<size_t>(m_o - ls);
            const auto drop = static_cast<size_t>(std::min<std::uint64_t>(cut, have));
            std::memmove(ls, ls + drop, have - drop);
            m_o -= drop;
        }
        if (m_c.m_utf8) DropCharacterPiece(ls);
        if (m_amp) m_o = RemoveNbsp(ls, m_o);
        // Here the line's stripped text stands at [ls, m_o): the one place where a finished
        // line is complete.
        if constexpr (kLines) EndOutputLine();
        m_state = kOut;
        m_entry = m_c.m_insideTag == 1;
        m_ambiguous = false;
        m_amp = false;
        m_lineStart = m_off + i + 1;
        m_span = i + 1;
    }

    // Removes the continuation bytes at the start of the line's output at `ls`: the rest of
    // a character whose first bytes a cut by count removed. Every other cut falls before a
    // "<", after a ">" or around "&nbsp;", and the text is valid UTF-8, so nothing else of the
    // line can start with one.
    [[gnu::always_inline]] void DropCharacterPiece(char* ls) {
        char* p = ls;
        while (p < m_o && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
        if (p == ls) return;
        std::memmove(ls, p, static_cast<size_t>(m_o - p));
        m_o -= p - ls;
    }

    // The common chunk, taken whole: tags opened by "<" and closed by the next ">" without a
    // "<" between, the breaks outside them, and in the kept text no "&" but whole "&nbsp;"s
    // (removed) and ones that can never begin one. Its output is the bytes outside the tags,
    // line by line, with the lines left empty dropped. False for any other chunk, which goes
    // byte by byte (ScanChunk). (A removed "&nbsp;" may have carried the kept span past the
    // chunk's start.)
    [[gnu::always_inline]] bool TakeWholeChunk(const Masks& m, size_t base) {
        // Whether the chunk starts inside a tag is as likely as not: no branch depends on it.
        // Each test below combines its conditions without a jump between them.
        const bool in = m_state == kIn;
        const bool out = m_state == kOut;
        if (m_entry | m_ambiguous | m_amp | (m_n - base < 64) | !(in | (out & (m_span <= base)))) {
            return false;
        }
        // Set from each "<" up to the byte before its ">".
        const std::uint64_t inside =
            Scan::PrefixXor(m.lt | m.gt) ^ (0 - static_cast<std::uint64_t>(in));
        std::uint64_t keep = ~(inside | m.gt | m.breaks);
        if (((m.lt & ~inside) | ((m.gt | m.breaks) & inside)) != 0) return false;
        if (m_c.m_removeNbsp && !DropWholeNbsps(m, base, keep)) return false;
        // Kept text from before the chunk (after bytes scanned one at a time): rare.
        if ((m_span < base) & out) Copy(m_span, base);
        CopyKeptLines(m, base, keep);
        if (m.breaks) {
            m_lineStart = m_off + base + 64 - static_cast<size_t>(__builtin_clzll(m.breaks));
        }
        m_state = (inside >> 63) ? kIn : kOut;
        m_span = base + 64;
        return true;
    }

    // The entity handling of a whole chunk: clears the bits of each whole "&nbsp;" in `keep`.
    // False when an "&" of the kept text may yet begin one, so the chunk cannot be taken whole.
    [[gnu::always_inline]] bool DropWholeNbsps(const Masks& m, size_t base,
                                               std::uint64_t& keep) const {
        for (std::uint64_t a = m.amp & keep; a; a &= a - 1) {
            const int j = __builtin_ctzll(a);
            const size_t i = base + static_cast<size_t>(j);
            if (i + kNbsp.size() > m_n) return false;
            size_t k = 1;
            while (k < kNbsp.size() && m_b[i + k] == kNbsp[k]) ++k;
            if (k == kNbsp.size() && j + kNbsp.size() <= 64) {
                // As in OnAmp: a whole "&nbsp;" goes at once.
                keep &= ~(((std::uint64_t{1} << kNbsp.size()) - 1) << j);
                continue;
            }
            // As in OnAmp: "&" then bytes that part from "&nbsp;" at an ordinary byte can
            // never begin one.
            if (!(k < kNbsp.size() && !IsSpecial(m_b[i + k]))) return false;
        }
        return true;
    }

    // Copies the kept bytes of a whole chunk line by line, ending each line it finishes.
    [[gnu::always_inline]] void CopyKeptLines(const Masks& m, size_t base, std::uint64_t keep) {
        // A break right behind another only ends an empty line.
        std::uint64_t breaks = m.breaks & ~(m.breaks << 1);
        std::uint64_t from = ~std::uint64_t{0};  // the current line's bits
        for (;;) {
            const std::uint64_t upTo = breaks ? (breaks & (0 - breaks)) - 1 : from;
            std::uint64_t runs = keep & from & upTo;
            if constexpr (Scan::kCompresses) {
                // The output has room to spare behind its end (see Feed).
                m_o += Scan::Compress(m_b + base, runs, m_o);
                runs = 0;
            }
            while (runs) {
                const int start = __builtin_ctzll(runs);
                const std::uint64_t rest = ~(runs >> start);
                const int length = rest ? __builtin_ctzll(rest) : 64;
                Copy(base + static_cast<size_t>(start), base + static_cast<size_t>(start + length));
                runs &= (~std::uint64_t{0} << (start + length - 1)) << 1;
            }
            if (!breaks) break;
            // As EndOutputLine, without a branch on whether the line has output: CR LF is
            // written either way and kept only behind output (the output has room to spare).
            // An empty line leaves the output where the line started.
            const bool lineEnds = m_o != m_ob + m_lineOut;
            std::memcpy(m_o, "\r\n", 2);
            m_o += 2 * static_cast<size_t>(lineEnds);
            m_lineOut = static_cast<size_t>(m_o - m_ob);
            from = (~std::uint64_t{0} << __builtin_ctzll(breaks)) << 1;
            breaks &= breaks - 1;
        }
    }

    // At the start of a line the breaks ahead only end empty lines, which go. True when they
    // fill the rest of the chunk.
    [[gnu::always_inline]] bool SkipEmptyLinesAhead(const Masks& m, size_t base) {
        m_mask = m.all;
        if (m_lineStart != m_off + base) return false;
        const std::uint64_t rest = ~m.breaks;
        const int lead = rest ? __builtin_ctzll(rest) : 64;
        if (lead == 64) {
            m_lineStart += 64;
            m_span = base + 64;
            return true;
        }
        m_lineStart += static_cast<std::uint64_t>(lead);
        m_span = base + static_cast<size_t>(lead);
        m_mask &= ~std::uint64_t{0} << lead;
        return false;
    }

    // The tag scan: runs the machine over each byte that matters in the chunk, in order.
    [[gnu::always_inline]] void ScanChunk(const Masks& m, size_t base) {
        if constexpr (!kLines) m_mask = m.all;
        while (m_mask) {
            const size_t i = base + static_cast<size_t>(__builtin_ctzll(m_mask));
            m_mask &= m_mask - 1;
            switch (m_b[i]) {
                case '<':
                    OnLt(m, base, i);
                    break;
                case '>':
                    OnGt(i);
                    break;
                case '&':
                    OnAmp(i);
                    break;
                default:
                    OnBreak(m, base, i);
                    break;
            }
        }
    }

    [[gnu::always_inline]] void OnLt(const Masks& m, size_t base, size_t i) {
        if (m_state == kSkip && !LeaveSkip(i)) return;
        if (m_state == kOut) {
            Copy(m_span, i);
            m_ambiguous = false;
            const size_t j = i - base;
            if (!m_entry && j < 63) {
                // Most groups close within the same 64 bytes: remove them at once.
                const std::uint64_t ahead = (m.gt | m.breaks) & (~std::uint64_t{0} << (j + 1));
                const size_t k = ahead ? static_cast<size_t>(__builtin_ctzll(ahead)) : 64;
                if (k < 64 && ((m.gt >> k) & 1)) {
                    m_span = base + k + 1;
                    m_mask = k == 63 ? 0 : m_mask & (~std::uint64_t{0} << (k + 1));
                    return;
                }
            }
            m_state = kIn;
            if (m_entry) m_c.m_firstLt = m_off + i;
        } else if (m_state == kGtFirst) {
            m_state = kVerbatim;
            m_ambiguous = false;
        }
    }

    [[gnu::always_inline]] void OnGt(size_t i) {
        if (m_state == kSkip && !LeaveSkip(i)) return;
        if (m_state == kOut) {
            if (m_entry) {
                m_entry = false;
                m_c.m_insideTag = 0;
                m_o = m_ob + m_lineOut;
                m_span = i + 1;
                m_ambiguous = true;
                m_c.m_ambiguousSkip = m_off + i - m_lineStart + 1;
            } else {
                m_c.m_lastGt = OutputOfLine(i);
                m_state = kGtFirst;
            }
        } else if (m_state == kIn) {
            if (m_entry) {
                m_entry = false;
                m_c.m_insideTag = 0;
                m_o = m_ob + m_lineOut;
                const std::uint64_t gt = m_off + i - m_lineStart;
                const std::uint64_t lt = m_c.m_firstLt - m_lineStart;
                m_c.m_skipUntil = m_lineStart + 2 * gt - lt + 2;
                m_state = kSkip;
            } else {
                m_state = kOut;
                m_span = i + 1;
            }
        } else if (m_state == kGtFirst) {
            m_c.m_lastGt = OutputOfLine(i);
        }
    }

    // The entity handling of one "&".
    [[gnu::always_inline]] void OnAmp(size_t i) {
        if (!m_c.m_removeNbsp) return;
        if (m_state == kSkip && !LeaveSkip(i)) return;
        if (m_state >= kIn) return;
        if (i + kNbsp.size() <= m_n) {
            size_t k = 1;
            while (k < kNbsp.size() && m_b[i + k] == kNbsp[k]) ++k;
            if (k == kNbsp.size() && !m_ambiguous) {
                // A whole "&nbsp;" goes at once. (Not while a count-based cut of the line's
                // start is pending: it must count these bytes.)
                Copy(m_span, i);
                m_span = i + kNbsp.size();
                return;
            }
            // A "&" followed by bytes that part from "&nbsp;" at an ordinary byte can never
            // begin one, whatever else the line loses.
            if (k < kNbsp.size() && !IsSpecial(m_b[i + k])) return;
        }
        m_amp = true;
    }

    // A CR or LF at `i` ends the line.
    [[gnu::always_inline]] void OnBreak(const Masks& m, size_t base, size_t i) {
        EndLine(i);
        if constexpr (kLines) {
            // The breaks right behind this one only end empty lines, which go.
            const size_t j = i - base;
            if (j == 63) return;
            const int run = __builtin_ctzll(~(m.breaks >> (j + 1)));
            if (run == 0) return;
            m_lineStart += static_cast<std::uint64_t>(run);
            m_span += static_cast<size_t>(run);
            const size_t next = j + 1 + static_cast<size_t>(run);
            m_mask = next >= 64 ? 0 : m_mask & (~std::uint64_t{0} << next);
        }
    }

    HtmlToText& m_c;
    const char* const m_b;  // the block
    size_t m_n;             // its length (up to its first NUL, with kNul)
    size_t m_nul = std::string_view::npos;
    char* const m_ob;  // the output's start
    char* m_o;         // its end
    State m_state;
    bool m_entry;
    bool m_ambiguous;
    bool m_amp;
    const std::uint64_t m_off;
    std::uint64_t m_lineStart;
    size_t m_lineOut;
    size_t m_span = 0;         // where the bytes being kept start, in the block
    std::uint64_t m_mask = 0;  // the chunk's bytes that matter, not yet scanned
};

template <bool kNul>
size_t HtmlToText::RunLines(const char* block, size_t length, char*& end) {
    return WithWidth(
        m_width, [&](auto tag) __attribute__((always_inline)) {
            Pass<true, typename decltype(tag)::Scan, kNul> pass(*this, block, length, m_out.data(),
                                                                end);
            end = pass.Run();
            return pass.Nul();
        });
}

template size_t HtmlToText::RunLines<false>(const char* block, size_t length, char*& end);
template size_t HtmlToText::RunLines<true>(const char* block, size_t length, char*& end);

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
            end = Pass<false, typename decltype(tag)::Scan>(*this, data, length, data, end).Run();
        });
    return static_cast<size_t>(end - data);
}

}  // namespace lineshift
