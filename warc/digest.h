#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The digests WARC records carry: SHA-1 (FIPS 180-4), written in base32 (RFC 4648, upper
// case, padded) as crawlers write "WARC-Block-Digest: sha1:...".
namespace lineshift::warc {

class Sha1 {
public:
    Sha1();
    void Update(std::string_view bytes);
    // The 20 bytes of the digest; the object is spent after it.
    std::array<std::uint8_t, 20> Finish();

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 5> m_state;
    std::array<std::uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
    std::uint64_t m_length = 0;  // bytes taken
};

// Base32 of `bytes` (RFC 4648, with "=" padding).
std::string Base32(const std::uint8_t* bytes, size_t size);

// "sha1:" and the base32 SHA-1 of `bytes`.
std::string Sha1Digest(std::string_view bytes);

}  // namespace lineshift::warc
