#include "convert/stream.h"

#include <istream>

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
      m_dropper(state.Width) {
    m_state.PageLines.clear();
    if (m_direction == Direction::TextToHtml) {
        m_page.Begin(options.baseName, options.caption, options.charset);
    }
}

bool StreamConverter::Flush(size_t bytes) {
    if (m_failed) return false;
    if (bytes == 0) return true;
    std::string_view finished(m_state.PageLines.data(), bytes);
    if (m_decodeEntities) {
        // Finished text ends at a line's end, and no reference runs over one.
        m_state.Decoded.clear();
        AppendDecodedEntities(finished, m_state.Decoded);
        finished = m_state.Decoded;
    }
    if (!m_sink(finished)) m_failed = true;
    return !m_failed;
}

bool StreamConverter::FeedText(std::string_view block) {
    m_text.Feed(block);
    if (m_text.FinishedBytes() >= kWriteBytes) {
        if (!Flush(m_text.FinishedBytes())) return false;
        m_text.DropFinished();
    }
    return true;
}

bool StreamConverter::Feed(std::string_view block) {
    if (m_failed) return false;
    if (m_direction == Direction::HtmlToText) {
        if (m_dropScripts) {
            m_state.Staged.clear();
            m_dropper.Feed(block, m_state.Staged);
            block = m_state.Staged;
        }
        return FeedText(block);
    } else {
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
    }
    return true;
}

bool StreamConverter::Finish() {
    if (m_failed) return false;
    if (m_direction == Direction::HtmlToText) {
        if (m_dropScripts) {
            m_state.Staged.clear();
            m_dropper.Finish(m_state.Staged);
            if (!FeedText(m_state.Staged)) return false;
        }
        m_text.Finish();
    } else {
        m_page.Finish();
    }
    const bool ok = Flush(m_state.PageLines.size());
    m_state.PageLines.clear();
    m_state.PageLines.Trim(kKeptOutput);
    for (std::string* buffer : {&m_state.Staged, &m_state.Decoded}) {
        if (buffer->capacity() > kKeptOutput) std::string().swap(*buffer);
    }
    return ok;
}

void ConvertFile(const std::string& sourcePath, const std::string& targetPath,
                 const ConvertOptions& options, ConversionState& state) {
    platform::BlockReader reader;
    if (!reader.Open(sourcePath)) {
        throw ConvertError(ConvertError::Kind::CannotOpen, sourcePath, reader.ErrorNumber());
    }
    if (reader.IsFile(targetPath)) {
        throw ConvertError(ConvertError::Kind::OverwriteSource, targetPath, 0);
    }
    platform::FileReplacement replacement;
    if (replacement.Begin(targetPath) != platform::WriteStatus::Ok) {
        throw ConvertError(ConvertError::Kind::CannotCreate, targetPath, replacement.ErrorNumber());
    }
    StreamConverter converter(options, state, [&replacement](std::string_view bytes) {
        return replacement.Write(bytes) == platform::WriteStatus::Ok;
    });
    bool written = true;
    std::string_view block;
    while (written && reader.Next(state.SourceLines, state.BlockSize, block)) {
        written = converter.Feed(block);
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
            return;
        case platform::WriteStatus::CreateFailed:
            throw ConvertError(ConvertError::Kind::CannotCreate, targetPath,
                               replacement.ErrorNumber());
        case platform::WriteStatus::WriteFailed:
            throw ConvertError(ConvertError::Kind::StreamWrite, targetPath,
                               replacement.ErrorNumber());
    }
}

bool ConvertStream(std::istream& in, const ConvertOptions& options, ConversionState& state,
                   const ByteSink& sink) {
    StreamConverter converter(options, state, sink);
    std::string& buffer = state.SourceLines;
    if (buffer.size() != state.BlockSize) buffer.resize(state.BlockSize);
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::string_view block(buffer.data(), static_cast<size_t>(in.gcount()));
        if (block.empty()) break;
        const bool ended = platform::CutAtNul(block);
        if (!converter.Feed(block)) return false;
        if (ended || !in) break;
    }
    return converter.Finish();
}

}  // namespace lineshift
