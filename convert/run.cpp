#include "convert/run.h"

#include <cstdint>

#include "convert/errors.h"
#include "convert/page.h"
#include "convert/strip.h"
#include "platform/fileio.h"

namespace lineshift {

void ConversionIo::EnterFolder(const std::string& folder) {
    platform::SetCurrentDir(folder);
}

std::string ConversionIo::Charset() const {
    return std::string(kDefaultCharset);
}

std::string BaseName(std::string_view entry) {
    size_t dot = entry.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(entry.substr(0, dot));
}

void RunConversion(ConversionIo& io, ConversionState& state) {
    io.EnterFolder(io.ResultFolderText());
    const int count = io.QueueCount();
    for (int i = 0; i < count; ++i) {
        state.SourceLines.clear();
        const std::string entry = io.QueueEntry(i);
        const std::string baseName = BaseName(entry);
        // The separator is added even after one that ends the folder text; the system
        // reads the doubled separator as one.
        const std::string sourcePath = io.SourceFolderText() + kSeparator + entry;
        LoadLines(sourcePath, state.SourceLines);

        std::string resultFolder = io.ResultFolderText();
        if (resultFolder.empty() || resultFolder.back() != kSeparator) resultFolder += kSeparator;

        const bool toText = io.Direction() == 0;
        const std::string targetPath = resultFolder + baseName + (toText ? ".txt" : ".html");
        if (platform::SameFile(sourcePath, targetPath)) {
            throw ConvertError(ConvertError::Kind::OverwriteSource, targetPath, 0);
        }
        if (toText) {
            // Every file starts outside any tag: an unclosed "<" at the end of one page
            // must not eat the start of the next.
            state.InsideTag = 0;
            ConvertHtmlToText(state.SourceLines, state.InsideTag);
            SaveLines(state.SourceLines, targetPath);
        } else {
            ConvertTextToHtml(state.SourceLines, baseName, io.Caption(), state.PageLines,
                              io.Charset());
            SaveLines(state.PageLines, targetPath);
        }
        io.SetStatusText(" Convert: " + entry);
        io.SetProgressPosition(
            static_cast<int>(static_cast<std::int64_t>(i) * io.ProgressMax() / count));
    }
    io.SetProgressPosition(0);
    io.SetStatusText("");
}

}  // namespace lineshift
