#include "convert/stream.h"

#include <algorithm>
#include <istream>
#include <utility>

#include "convert/charset.h"
#include "convert/entities.h"
#include "convert/errors.h"
#include "convert/escape.h"
#include "platform/block_reader.h"
#include "platform/fileio.h"

namespace lineshift {
namespace {

// Finished output is handed on once this much has gathered, so writes stay large.
constexpr size_t kWriteBytes = 256 << 10;
// An output buffer grown past this by a very long line is let go after the file.
constexpr size_t kKeptOutput = 16 << 20;

// The offset of the first NUL character in `source`, the source's bytes from `start` on, as
// the decoder reads them: `nulLength` NUL bytes (see Utf8Decoder::NulLength), two of them only
// from an even offset, the first of which may be `before`, the byte in front of `source`.
std::optional<std::uint64_t> FirstNulCharacter(std::string_view source, std::uint64_t start,
                                               char before, size_t nulLength) {
    if (nulLength == 1) {
        const size_t nul = FindFirstOf<ByteSet<'\0'>>(source);
        if (nul == std::string_view::npos) return std::nullopt;
        return start + nul;
    }
    size_t i = static_cast<size_t>(start % 2);
    if (i == 1 && before == '\0' && !source.empty() && source[0] == '\0') return start - 1;
    for (; i + 1 < source.size(); i += 2) {
        if (source[i] == '\0' && source[i + 1] == '\0') return start + i;
    }
    return std::nullopt;
}

}  // namespace

StreamConverter::StreamConverter(const ConvertOptions& options, ConversionState& state,
                                 ByteSink sink)
    : m_direction(options.direction),
      m_state(state),
      m_sink(std::move(sink)),
      m_text(state.InsideTag, state.PageLines,
             options.steps.decodeEntities ? Nbsp::Keep : Nbsp::Remove, state.Width),
      m_page(state.PageLines, state.Width),
      m_dropScripts(options.steps.dropScripts && options.direction == Direction::HtmlToText),
      m_decodeEntities(options.steps.decodeEntities && options.direction == Direction::HtmlToText),
      m_escape(options.steps.escape && options.direction == Direction::TextToHtml),
      m_layout(options.steps.layout && options.direction == Direction::HtmlToText),
      m_toUtf8(options.steps.toUtf8 && options.direction == Direction::HtmlToText),
      m_mainContent(m_layout && options.steps.mainContent),
      m_lfLineEnds(options.steps.lineEnd == LineEnd::Lf),
      m_fromCharset(options.steps.fromCharset),
      m_fallbackCharset(options.steps.fallbackCharset),
      m_dropper(state.Width),
      m_layoutReader(
          state.PageLines, options.steps.decodeEntities, [this] { DrainLayout(); },
          options.steps.mainContent && options.steps.layout, options.steps.mainMaxSize) {
    m_state.PageLines.clear();
    m_state.Head.clear();
    // Decoded text is UTF-8, and is cut only at the boundaries of its characters.
    m_text.SetUtf8(m_toUtf8);
    m_layoutReader.SetUtf8(m_toUtf8);
    if (m_direction == Direction::TextToHtml) {
        m_page.Begin(options.baseName, options.caption, options.charset);
    }
}

std::string_view StreamConverter::WholeCharacters(std::string_view text) {
    const bool start = m_atLineStart;
    if (!text.empty()) m_atLineStart = text.back() == '\n';
    const auto piece = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    bool found = start && !text.empty() && piece(text.front());
    for (size_t at = text.find('\n'); !found && at != std::string_view::npos;
         at = text.find('\n', at + 1)) {
        found = at + 1 < text.size() && piece(text[at + 1]);
    }
    if (!found) return text;
    m_whole.clear();
    bool lineStart = start;
    for (const char c : text) {
        if (lineStart && piece(c)) continue;
        lineStart = c == '\n';
        m_whole.push_back(c);
    }
    return m_whole;
}

std::string_view StreamConverter::LfLineEnds(std::string_view text, bool last) {
    m_lfText.clear();
    if (m_heldCr) {
        m_heldCr = false;
        if (text.empty() || text.front() != '\n') m_lfText.push_back('\r');
    }
    size_t from = 0;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', from)) {
        m_lfText.append(text.substr(from, cr - from));
        from = cr + 1;
        if (cr + 1 == text.size()) {
            m_heldCr = true;
        } else if (text[cr + 1] != '\n') {
            m_lfText.push_back('\r');
        }
    }
    m_lfText.append(text.substr(from));
    if (last && m_heldCr) {
        m_heldCr = false;
        m_lfText.push_back('\r');
    }
    return m_lfText;
}

bool StreamConverter::Flush(size_t bytes, bool last) {
    if (m_failed) return false;
    if (bytes == 0 && !(last && m_heldCr)) return true;
    std::string_view finished(m_state.PageLines.data(), bytes);
    if (m_toUtf8 && !m_layout && m_direction == Direction::HtmlToText) {
        finished = WholeCharacters(finished);
    }
    if (m_decodeEntities && !m_layout) {
        // Finished text ends at a line's end, and no reference runs over one.
        m_state.Decoded.clear();
        AppendDecodedEntities(finished, m_state.Decoded);
        finished = m_state.Decoded;
    }
    if (m_lfLineEnds) {
        finished = LfLineEnds(finished, last);
        if (finished.empty()) return true;
    }
    if (!m_sink(finished)) m_failed = true;
    return !m_failed;
}

void StreamConverter::DrainLayout() {
    // A sink that fails is remembered (m_failed); the text is let go of either way.
    Flush(m_state.PageLines.size());
    m_state.PageLines.clear();
}

bool StreamConverter::FeedText(std::string_view block) {
    m_text.Feed(block);
    return FlushFinished();
}

bool StreamConverter::FlushFinished() {
    if (m_text.FinishedBytes() >= kWriteBytes) {
        if (!Flush(m_text.FinishedBytes())) return false;
        m_text.DropFinished();
    }
    return true;
}

bool StreamConverter::FeedHtml(std::string_view block) {
    if (m_layout) {
        m_layoutReader.Feed(block);
        if (m_state.PageLines.size() >= kWriteBytes) DrainLayout();
        return !m_failed;
    }
    if (m_dropScripts) {
        m_state.Staged.clear();
        m_dropper.Feed(block, m_state.Staged);
        block = m_state.Staged;
    }
    return FeedText(block);
}

bool StreamConverter::StartDecoding(std::string_view head) {
    const std::string_view bytes = head;
    const CharsetChoice choice =
        DetectCharset(head, m_fromCharset, m_fallbackCharset, m_mainContent);
    if (choice.source == "bom") head.remove_prefix(ByteOrderMarkLength(head));
    m_decoder.emplace(choice.name);
    // The byte-order mark counts among the source's bytes; it holds no NUL byte.
    LookForNul(bytes);
    // Decoded in place when it is UTF-8 already; the head is let go once it is read.
    const bool fed = FeedDecoded(m_decoder->DecodeToNul(head, m_state.Utf8));
    m_state.Head.clear();
    return fed;
}

void StreamConverter::LookForNul(std::string_view source) {
    m_decoding = source;
    if (source.empty()) return;
    if (!m_firstNul && !m_decoder->NulAtOnce()) {
        m_firstNul = FirstNulCharacter(source, m_fed, m_lastFed, m_decoder->NulLength());
    }
    m_fed += source.size();
    m_lastFed = source.back();
}

bool StreamConverter::FeedDecoded(Utf8Decoder::Decoded decoded) {
    const std::string_view source = std::exchange(m_decoding, {});
    if (m_ended) return true;
    if (decoded.nul != std::string_view::npos) {
        decoded.text = decoded.text.substr(0, decoded.nul);
        m_ended = true;
        // Each NUL character of the source gives one decoded NUL, and nothing else gives
        // one, so this is the first NUL character the decoder was handed (perhaps with bytes
        // it held back, as in the start of an escape sequence). A decoder that gives it at
        // once was handed its NUL byte with the bytes it is decoding now.
        if (!m_firstNul && m_decoder->NulAtOnce()) {
            const size_t at = source.find('\0');
            if (at != std::string_view::npos) m_firstNul = m_fed - source.size() + at;
        }
        m_nulOffset = m_firstNul.value_or(m_fed);
    }
    return FeedHtml(decoded.text);
}

bool StreamConverter::Feed(std::string_view block) {
    if (m_failed) return false;
    if (m_ended) return true;
    if (m_toUtf8) return FeedEncoded(block);
    // Bytes that are not decoded end at the first NUL byte. The line stripper, alone, finds
    // it as it strips; every other step is handed the bytes in front of it.
    const std::uint64_t start = m_fed;
    m_fed += block.size();
    if (m_direction == Direction::HtmlToText && !m_layout && !m_dropScripts) {
        if (const size_t nul = m_text.FeedUpToNul(block); nul != std::string_view::npos) {
            m_ended = true;
            m_nulOffset = start + nul;
        }
        return FlushFinished();
    }
    if (platform::CutAtNul(block)) {
        m_ended = true;
        m_nulOffset = start + block.size();
    }
    return m_direction == Direction::TextToHtml ? FeedPage(block) : FeedHtml(block);
}

bool StreamConverter::FeedLast(std::string_view block) {
    // Gathered, the same bytes would make the head that Finish decodes.
    if (m_toUtf8 && !m_failed && !m_ended && !m_decoder && m_state.Head.empty() &&
        block.size() < kCharsetHeadBytes) {
        return StartDecoding(block);
    }
    return Feed(block);
}

bool StreamConverter::FeedEncoded(std::string_view block) {
    if (!m_decoder) {
        // The encoding is chosen once the first bytes are in, whatever the blocks; a first
        // block that holds them all is read where it is.
        if (m_state.Head.empty() && block.size() >= kCharsetHeadBytes) {
            if (!StartDecoding(block.substr(0, kCharsetHeadBytes))) return false;
            block.remove_prefix(kCharsetHeadBytes);
        } else {
            const size_t take = std::min(block.size(), kCharsetHeadBytes - m_state.Head.size());
            m_state.Head.append(block.substr(0, take));
            block.remove_prefix(take);
            if (m_state.Head.size() < kCharsetHeadBytes) return true;
            if (!StartDecoding(m_state.Head)) return false;
        }
    }
    if (m_ended) return true;
    LookForNul(block);
    return FeedDecoded(m_decoder->DecodeToNul(block, m_state.Utf8));
}

bool StreamConverter::FeedPage(std::string_view block) {
    if (m_escape) {
        m_state.Staged.clear();
        AppendEscaped(block, m_state.Staged);
        block = m_state.Staged;
    }
    m_page.Feed(block);
    if (m_state.PageLines.size() >= kWriteBytes) {
        if (!Flush(m_state.PageLines.size())) return false;
        m_state.PageLines.clear();
    }
    return true;
}

bool StreamConverter::Finish() {
    if (m_failed) return false;
    if (m_direction == Direction::HtmlToText) {
        if (m_toUtf8) {
            if (!m_decoder && !StartDecoding(m_state.Head)) return false;
            m_state.Utf8.clear();
            m_decoder->Finish(m_state.Utf8);
            if (!FeedDecoded({m_state.Utf8, std::string_view(m_state.Utf8).find('\0')})) {
                return false;
            }
        }
        if (m_layout) {
            m_layoutReader.Finish();
        } else {
            if (m_dropScripts) {
                m_state.Staged.clear();
                m_dropper.Finish(m_state.Staged);
                if (!FeedText(m_state.Staged)) return false;
            }
            m_text.Finish();
        }
    } else {
        m_page.Finish();
    }
    const bool ok = Flush(m_state.PageLines.size(), true);
    m_state.PageLines.clear();
    m_state.PageLines.Trim(kKeptOutput);
    for (std::string* buffer : {&m_state.Staged, &m_state.Decoded, &m_state.Utf8}) {
        if (buffer->capacity() > kKeptOutput) std::string().swap(*buffer);
    }
    return ok;
}

ConvertResult ConvertFile(const std::string& sourcePath, const std::string& targetPath,
                          const ConvertOptions& options, ConversionState& state) {
    // Every file starts outside any tag: an unclosed "<" at the end of one page must not eat
    // the start of the next.
    state.InsideTag = 0;
    platform::BlockReader reader;
    std::optional<platform::KnownFile> known;
    known.swap(state.KnownSource);
    std::string confinedTo;
    confinedTo.swap(state.ConfinedTo);
    const bool opened =
        known && known->path == sourcePath ? reader.Open(*known) : reader.Open(sourcePath);
    if (!opened) {
        throw ConvertError(ConvertError::Kind::CannotOpen, sourcePath, reader.ErrorNumber());
    }
    platform::FileReplacement replacement;
    replacement.SetFolderCache(state.Folders.get());
    if (!confinedTo.empty()) replacement.SetConfinement(&confinedTo);
    // What stands at the target is looked at once: to refuse the source itself, then to
    // replace it.
    if (replacement.Look(targetPath) == platform::WriteStatus::Ok &&
        replacement.TargetIs(static_cast<dev_t>(reader.Device()),
                             static_cast<ino_t>(reader.Inode()))) {
        throw ConvertError(ConvertError::Kind::OverwriteSource, targetPath, 0);
    }
    if (replacement.Begin(targetPath) != platform::WriteStatus::Ok) {
        throw ConvertError(ConvertError::Kind::CannotCreate, targetPath, replacement.ErrorNumber());
    }
    StreamConverter converter(options, state, [&replacement](std::string_view bytes) {
        return replacement.Write(bytes) == platform::WriteStatus::Ok;
    });
    // The converter ends the text at a NUL itself, and the loop reads no further.
    reader.SetCutAtNul(false);
    bool written = true;
    std::string_view block;
    while (written && !converter.Ended() &&
           reader.Next(state.SourceLines, state.BlockSize, block)) {
        // A last block known as such lets a short page be decoded where it was read.
        written = reader.AtEnd() ? converter.FeedLast(block) : converter.Feed(block);
    }
    // A failure throws before Commit, so the replacement is abandoned and the target stays.
    if (reader.Failed()) {
        throw ConvertError(ConvertError::Kind::CannotOpen, sourcePath, reader.ErrorNumber());
    }
    if (written) written = converter.Finish();
    if (!written) {
        throw ConvertError(ConvertError::Kind::StreamWrite, targetPath, replacement.ErrorNumber());
    }
    switch (replacement.Commit()) {
        case platform::WriteStatus::Ok:
            break;
        case platform::WriteStatus::CreateFailed:
            throw ConvertError(ConvertError::Kind::CannotCreate, targetPath,
                               replacement.ErrorNumber());
        case platform::WriteStatus::WriteFailed:
            throw ConvertError(ConvertError::Kind::StreamWrite, targetPath,
                               replacement.ErrorNumber());
    }
    return {.nulOffset = converter.NulOffset(), .wholePage = converter.WholePage()};
}

ConvertResult ConvertStream(std::istream& in, const ConvertOptions& options, ConversionState& state,
                            const ByteSink& sink) {
    StreamConverter converter(options, state, sink);
    std::string& buffer = state.SourceLines;
    if (buffer.size() != state.BlockSize) buffer.resize(state.BlockSize);
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::string_view block(buffer.data(), static_cast<size_t>(in.gcount()));
        if (block.empty()) break;
        if (!converter.Feed(block))
            return {.written = false,
                    .nulOffset = converter.NulOffset(),
                    .wholePage = converter.WholePage()};
        if (converter.Ended() || !in) break;
    }
    const bool finished = converter.Finish();
    return {.written = finished,
            .nulOffset = converter.NulOffset(),
            .wholePage = converter.WholePage()};
}

ConvertResult ConvertBuffer(std::string_view data, const ConvertOptions& options,
                            ConversionState& state, const ByteSink& sink) {
    state.InsideTag = 0;
    StreamConverter converter(options, state, sink);
    // A block at a time, as a file is read: what is converted is handed on as it is made
    // instead of gathering whole beside the data.
    const size_t blockSize = std::max<size_t>(state.BlockSize, 1);
    for (size_t at = 0; at < data.size() && !converter.Ended(); at += blockSize) {
        const std::string_view block = data.substr(at, blockSize);
        const bool last = at + block.size() == data.size();
        if (!(last ? converter.FeedLast(block) : converter.Feed(block))) {
            return {.written = false,
                    .nulOffset = converter.NulOffset(),
                    .wholePage = converter.WholePage()};
        }
    }
    const bool written = converter.Finish();
    return {
        .written = written, .nulOffset = converter.NulOffset(), .wholePage = converter.WholePage()};
}

}  // namespace lineshift
