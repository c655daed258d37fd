/*
 * Computes the SHA-1 digest of a byte stream and writes it in base32, in the "sha1:" form that
 * WARC-Block-Digest fields take. Update feeds bytes through a 64-byte buffer, and Block folds each
 * full block into the five state words. Finish appends the padding and the bit length through
 * Update itself, so the last one or two blocks take the same path as all the others. Sha1Digest
 * runs all three steps once and encodes the result with Base32.
 */
#include "warc/digest.h"

#include <bit>
#include <cstring>

namespace lineshift::warc {

Sha1::Sha1() : m_state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0} {}

// The 64 bytes are read as 16 big-endian words and expanded to 80. The 80 rounds then use one of
// four mixing functions per group of 20, and the results are added into the state.
void Sha1::Block(const std::uint8_t* block) {
    std::array<std::uint32_t, 80> w{};
    for (size_t i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
    }
    for (size_t i = 16; i < 80; ++i) {
        w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    std::uint32_t a = m_state[0];
    std::uint32_t b = m_state[1];
    std::uint32_t c = m_state[2];
    std::uint32_t d = m_state[3];
    std::uint32_t e = m_state[4];
    for (size_t i = 0; i < 80; ++i) {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t next = std::rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void Sha1::Update(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    size_t size = bytes.size();
    m_length += size;
    // Bytes left over from an earlier call are completed into a full block first. If the input is
    // still too short to fill it, they just stay buffered.
    if (m_buffered > 0) {
        const size_t take = std::min(size, m_buffer.size() - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, data, take);
        m_buffered += take;
        data += take;
        size -= take;
        if (m_buffered < m_buffer.size()) return;
        Block(m_buffer.data());
        m_buffered = 0;
    }
    // Whole blocks are compressed straight from the input without copying, and only the remainder
    // under 64 bytes is buffered.
    for (; size >= 64; data += 64, size -= 64) Block(data);
    if (size > 0) std::memcpy(m_buffer.data(), data, size);
    m_buffered = size;
}

std::array<std::uint8_t, 20> Sha1::Finish() {
    // The length is captured before the padding goes through Update, which also adds to m_length.
    const std::uint64_t bits = m_length * 8;
    std::array<std::uint8_t, 72> tail{};
    tail[0] = 0x80;
    // The 0x80 byte and zeros reach offset 56 of a block, and the length fills bytes 56 to 63.
    // With 10 bytes buffered, pad is 46, and 54 bytes complete one block. With 60 bytes buffered,
    // pad is 60, and 68 bytes make two blocks; the largest pad is 64, so 72 bytes suffice.
    const size_t pad = (m_buffered < 56 ? 56 : 120) - m_buffered;
    for (size_t i = 0; i < 8; ++i) tail[pad + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(std::string_view(reinterpret_cast<const char*>(tail.data()), pad + 8));
    std::array<std::uint8_t, 20> digest{};
    for (size_t i = 0; i < 5; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
        }
    }
    return digest;
}

// Each byte adds 8 bits; every full 5 bits, taken from the top, become a letter. Bits shifted past
// 32 are no longer needed, since fewer than 13 are ever pending. The rest is zero-filled into one
// last letter, and "=" pads to a multiple of 8. The 20 digest bytes give exactly 32 letters and no
// padding.
std::string Base32(const std::uint8_t* bytes, size_t size) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < size; ++i) {
        buffer = (buffer << 8) | bytes[i];
        bits += 8;
        while (bits >= 5) {
            out += kAlphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
    while (out.size() % 8 != 0) out += '=';
    return out;
}

std::string Sha1Digest(std::string_view bytes) {
    Sha1 sha;
    sha.Update(bytes);
    const std::array<std::uint8_t, 20> digest = sha.Finish();
    return "sha1:" + Base32(digest.data(), digest.size());
}

}  // namespace lineshift::warc
