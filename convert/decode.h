#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lineshift {

// Decodes a page from the encoding `name` (a name as EncodingForLabel gives it) into UTF-8
// as it streams through, in blocks cut anywhere. A byte sequence that does not decode gives
// U+FFFD, as does one cut short by the end of the page. UTF-8, windows-1252 and
// x-user-defined are decoded here; the other encodings go through iconv.
class Utf8Decoder {
public:
    explicit Utf8Decoder(std::string_view name);
    ~Utf8Decoder();
    Utf8Decoder(const Utf8Decoder&) = delete;
    Utf8Decoder& operator=(const Utf8Decoder&) = delete;

    // False when iconv does not know the encoding; every byte then gives U+FFFD.
    bool Usable() const {
        return m_kind != Kind::Iconv || m_iconv != reinterpret_cast<iconv_t>(-1);
    }

    // How many bytes give U+0000: in UTF-16 two NUL bytes at an even offset from the page's
    // start; in any other encoding decoded here the NUL byte, which gives U+0000 wherever it
    // stands (a sequence it breaks gives U+FFFD before it), and nothing else does.
    size_t NulLength() const { return m_unit; }
    // True when the U+0000 of a NUL character comes out of the very call of Feed or Decode
    // that is handed its bytes, never held back for a later call: in the encodings decoded
    // here, where a NUL byte is never part of a sequence that waits for more. iconv may hold
    // bytes back.
    bool NulAtOnce() const { return m_kind != Kind::Iconv; }

    // Appends the UTF-8 of `block` to `out`. A sequence cut by the block's end waits for the
    // next block.
    void Feed(std::string_view block, std::string& out);
    // The same, but returns the UTF-8: `block` itself, but for a sequence cut by its end, when
    // it is valid UTF-8 already, else what was appended to the emptied `scratch`.
    std::string_view Decode(std::string_view block, std::string& scratch);

    // What DecodeToNul gives: the UTF-8 and the offset of the first U+0000 in it.
    struct Decoded {
        std::string_view text;
        size_t nul;  // npos when `text` holds none
    };
    // Decode, for text that ends at its first NUL character: where `block` is valid UTF-8
    // up to a NUL byte, `text` is `block` up to and with that byte, found in the pass that
    // checks the UTF-8, and nothing behind it is looked at. The decoder is then fed no more
    // (what it holds is no longer the page's).
    Decoded DecodeToNul(std::string_view block, std::string& scratch);
    // Ends the page: what still waits gives U+FFFD.
    void Finish(std::string& out);

private:
    enum class Kind { Utf8, Windows1252, UserDefined, Replacement, Iconv };

    void FeedUtf8(std::string_view block, std::string& out);
    void FeedIconv(std::string_view block, std::string& out);
    static size_t DecodeUtf8(std::string_view rest, std::string& out);
    // Room for at least `size` bytes of iconv's output, kept from call to call.
    char* Room(size_t size);

    Kind m_kind;
    iconv_t m_iconv = reinterpret_cast<iconv_t>(-1);
    size_t m_unit = 1;               // the bytes skipped after a sequence that does not decode
    std::string m_held;              // the start of a sequence cut by the last block's end
    bool m_replaced = false;         // the replacement encoding gave its one U+FFFD
    std::unique_ptr<char[]> m_room;  // iconv's output before it is appended
    size_t m_roomSize = 0;
};

}  // namespace lineshift
