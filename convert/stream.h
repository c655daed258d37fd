#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/decode.h"
#include "convert/direction.h"
#include "convert/drop_scripts.h"
#include "convert/layout.h"
#include "convert/output.h"
#include "convert/page.h"
#include "convert/strip.h"
#include "platform/block_reader.h"
#include "text/byte_scan.h"

namespace lineshift::platform {
class FolderCache;
}

namespace lineshift {

inline constexpr size_t kDefaultBlockSize = 1 << 20;

// The working state of conversions. The window keeps one program-wide instance; a parallel
// front end gives each worker its own. Its buffers are kept from file to file.
struct ConversionState {
    // The source's lines as they are read: one block at a time.
    std::string SourceLines;
    // The converted lines (of the text or of the page) not yet written.
    OutputBuffer PageLines;
    int InsideTag = 0;
    // The size of the blocks the source is read in.
    size_t BlockSize = kDefaultBlockSize;
    // The vector width the bytes are classified in: the widest the processor has unless a
    // test or a benchmark picks another. Every width converts alike.
    VectorWidth Width = ChosenWidth();
    // Room for the optional steps: a block after the steps that come before the conversion,
    // and finished text with its references read.
    std::string Staged;
    std::string Decoded;
    // A block decoded to UTF-8, and the first bytes of a page read to choose its encoding.
    std::string Utf8;
    std::string Head;
    // When set, the results' folders are opened and looked at once for the files that go to
    // them one after another, not once per file. For a run over many files; the window,
    // which keeps its state between runs, leaves it unset.
    std::shared_ptr<platform::FolderCache> Folders;
    // What the caller has learned of the next source already; used once, and only for the
    // source at that very path.
    std::optional<platform::KnownFile> KnownSource;
    // When not empty, the folder (absolute, links resolved) the next result must be written
    // inside (see FileReplacement::SetConfinement); used once.
    std::string ConfinedTo;
};

// How the lines of a result end: CR LF, as the window writes them, or LF alone.
enum class LineEnd { CrLf, Lf };

// Steps beyond the window's rules, all off unless a caller opts in.
struct OptionalSteps {
    // HTML to text: scripts and style sheets removed before the stripping, character
    // references read after it.
    bool dropScripts = false;
    bool decodeEntities = false;
    // Text to HTML: the text's "&", "<" and ">" written as references.
    bool escape = false;
    // HTML to text: the page read by HTML's own rules and laid out the way a text browser
    // shows it (see LayoutReader) instead of stripped line by line. It drops scripts and
    // style sheets itself.
    bool layout = false;
    // HTML to text, with the layout: only the page's main content (see MainContent). A page
    // longer than mainMaxSize bytes is laid out whole instead, as the page is held in memory
    // while its main content is looked for.
    bool mainContent = false;
    std::uint64_t mainMaxSize = std::uint64_t{64} << 20;
    // HTML to text: the page decoded to UTF-8 first, from the encoding DetectCharset
    // chooses with these two labels.
    bool toUtf8 = false;
    std::string fromCharset;               // empty: none given
    std::string fallbackCharset = "auto";  // see DetectCharset
    // Either direction: with Lf, every CR LF of the result is written as LF alone, as the
    // result is handed on (the conversions themselves always end their lines in CR LF).
    LineEnd lineEnd = LineEnd::CrLf;
};

// What a conversion makes of its source, apart from the bytes. Steps a caller opts into
// belong here too: HtmlToText has one point where each stripped line is complete (the end of
// a line in its Run), TextToHtml one point where text bytes enter the page.
struct ConvertOptions {
    Direction direction = Direction::HtmlToText;
    std::string baseName;  // the title and heading of a page
    std::string caption;   // named in a page's head
    std::string charset = std::string(kDefaultCharset);
    OptionalSteps steps;
};

// Converts one source handed over in blocks of any size, in the chosen direction, and hands
// the result to a sink piece by piece. It holds no more than the converted part of the line
// being read beyond what is already written. Every front end converts through it.
class StreamConverter {
public:
    StreamConverter(const ConvertOptions& options, ConversionState& state, ByteSink sink);

    // Converts `block`. False once the sink has failed; nothing more is converted then.
    bool Feed(std::string_view block);
    // The same for a block that no bytes follow (Finish comes next): a page to be decoded
    // that is shorter than the bytes that choose its encoding is read where it is, not
    // gathered first.
    bool FeedLast(std::string_view block);
    // Ends the text and hands over what is left. False when the sink has failed.
    bool Finish();

    // True once the text has ended at a NUL; what is fed after it is ignored. The text ends
    // at the source's first NUL byte or, when it is decoded first (UTF-16 has NUL bytes), at
    // its first decoded NUL character.
    bool Ended() const { return m_ended; }
    // Once the text has ended at a NUL: the offset of that NUL in the source, counted in the
    // bytes fed from the first on (a byte-order mark included). A decoded NUL is at the
    // offset where its bytes begin: the NUL byte itself, or in UTF-16 the first of its two.
    std::optional<std::uint64_t> NulOffset() const { return m_nulOffset; }
    // True when the main content was asked for but the page was too long to look for it.
    bool WholePage() const { return m_layoutReader.WholePage(); }

private:
    // Hands on the first `bytes` of the converted lines; `last` for the end of the text.
    bool Flush(size_t bytes, bool last = false);
    // With --to-utf8, the line stripper's cuts by count fall between characters; as a last
    // guard, the piece of a character that would still start a line of its text goes here.
    std::string_view WholeCharacters(std::string_view text);
    // With LineEnd::Lf: `text` with each CR LF as LF. A CR that ends `text` is held back
    // until the next piece shows whether an LF follows it, or until the `last` piece.
    std::string_view LfLineEnds(std::string_view text, bool last);
    // Hands on the laid-out text gathered so far.
    void DrainLayout();
    bool FeedText(std::string_view block);
    // Hands on the stripped lines once enough of them have gathered.
    bool FlushFinished();
    bool FeedHtml(std::string_view block);
    // A page to be decoded first: its first bytes choose the encoding.
    bool FeedEncoded(std::string_view block);
    // Text that becomes a page.
    bool FeedPage(std::string_view block);
    // Chooses the page's encoding from its first bytes `head` (gathered in Head, or the
    // start of a first block that holds them all) and decodes them.
    bool StartDecoding(std::string_view head);
    // Notes where the first NUL character is among the source's next bytes `source`, which
    // go to the decoder, until one is found. Where the decoder gives a NUL's U+0000 at once
    // (Utf8Decoder::NulAtOnce), the decoded bytes are searched instead, and `source` only
    // when they hold one.
    void LookForNul(std::string_view source);
    // Feeds a decoded block up to its first NUL (the offset `decoded.nul`), which ends the
    // text.
    bool FeedDecoded(Utf8Decoder::Decoded decoded);

    Direction m_direction;
    ConversionState& m_state;
    ByteSink m_sink;
    HtmlToText m_text;
    TextToHtml m_page;
    bool m_failed = false;

    bool m_dropScripts;
    bool m_decodeEntities;
    bool m_escape;
    bool m_layout;
    bool m_toUtf8;
    bool m_mainContent;
    bool m_lfLineEnds;
    bool m_heldCr = false;  // LfLineEnds held back a CR
    std::string m_lfText;   // what LfLineEnds made
    std::string m_fromCharset;
    std::string m_fallbackCharset;
    ScriptDropper m_dropper;
    LayoutReader m_layoutReader;
    std::optional<Utf8Decoder> m_decoder;  // once the encoding is chosen
    bool m_ended = false;
    std::optional<std::uint64_t> m_nulOffset;
    // The source's bytes taken so far, and when decoding the last of them and where the
    // first NUL character among them begins.
    std::uint64_t m_fed = 0;
    char m_lastFed = 0;
    std::optional<std::uint64_t> m_firstNul;
    // The source's bytes last handed to the decoder, while it decodes them.
    std::string_view m_decoding;
    bool m_atLineStart = true;  // the text handed on so far ends a line
    std::string m_whole;        // text that WholeCharacters mended
};

// What the conversion of a whole source did, beyond the bytes it handed over.
struct ConvertResult {
    // False when the sink failed (ConvertBuffer, ConvertStream; ConvertFile throws instead).
    bool written = true;
    // The offset in the source of the NUL the text ended at (see StreamConverter::NulOffset);
    // empty when the text ran to the source's end.
    std::optional<std::uint64_t> nulOffset{};
    // With the main content asked for, the page was longer than its limit and was laid out
    // whole.
    bool wholePage = false;
};

// Converts the file at `sourcePath` into `targetPath`, which it replaces only once every byte
// is written; the source is read from outside any tag, up to its end or its first NUL (see
// StreamConverter::Ended), and nothing behind that NUL is read. Throws ConvertError:
// CannotOpen when the source cannot be opened (before anything is created) or read;
// OverwriteSource when the target is the source itself; CannotCreate or StreamWrite for the
// target. An earlier target is then left as it was.
ConvertResult ConvertFile(const std::string& sourcePath, const std::string& targetPath,
                          const ConvertOptions& options, ConversionState& state);

// Converts `data`, a whole source held in memory, as a file is converted: from outside any tag,
// up to its end or its first NUL.
ConvertResult ConvertBuffer(std::string_view data, const ConvertOptions& options,
                            ConversionState& state, const ByteSink& sink);

// Converts the bytes of `in`, up to its end or first NUL, into `sink`; nothing behind that NUL
// is read.
ConvertResult ConvertStream(std::istream& in, const ConvertOptions& options, ConversionState& state,
                            const ByteSink& sink);

}  // namespace lineshift
