#include "convert/run.h"

#include <cstdint>

#include "platform/folders.h"

namespace lineshift {

void ConversionIo::EnterFolder(const std::string& folder) {
    platform::SetCurrentDir(folder);
}

std::string ConversionIo::Charset() const {
    return std::string(kDefaultCharset);
}

OptionalSteps ConversionIo::Steps() const {
    return {};
}

void RunConversion(ConversionIo& io, ConversionState& state) {
    io.EnterFolder(io.ResultFolderText());
    const int count = io.QueueCount();
    for (int i = 0; i < count; ++i) {
        const std::string entry = io.QueueEntry(i);
        // The separator is added even after one that ends the folder text; the system
        // reads the doubled separator as one.
        const std::string sourcePath = io.SourceFolderText() + kSeparator + entry;

        std::string resultFolder = io.ResultFolderText();
        if (resultFolder.empty() || resultFolder.back() != kSeparator) resultFolder += kSeparator;

        ConvertOptions options;
        options.direction = io.ChosenDirection();
        options.baseName = BaseName(entry);
        options.steps = io.Steps();
        if (options.direction == Direction::TextToHtml) {
            options.caption = io.Caption();
            options.charset = io.Charset();
        } else {
            // Every file starts outside any tag: an unclosed "<" at the end of one page
            // must not eat the start of the next.
            state.InsideTag = 0;
        }
        ConvertFile(sourcePath, resultFolder + TargetName(entry, options.direction), options,
                    state);
        io.SetStatusText(" Convert: " + entry);
        io.SetProgressPosition(
            static_cast<int>(static_cast<std::int64_t>(i) * io.ProgressMax() / count));
    }
    io.SetProgressPosition(0);
    io.SetStatusText("");
}

}  // namespace lineshift
