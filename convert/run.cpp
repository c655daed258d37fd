/*
 * Converts the queued files one after another. For each entry it builds the source path, the
 * options and the result path from the ConversionIo, converts the file, and then reports status
 * and progress. Only a text-to-HTML run reads the caption, and its charset is always the default
 * one. When a file fails, the exception leaves the loop before that entry's status and progress
 * are set.
 */
#include "convert/run.h"

#include <cstdint>

#include "platform/folders.h"
#include "platform/path.h"

namespace lineshift {

void ConversionIo::EnterFolder(const std::string& folder) {
    platform::SetCurrentDir(folder);
}

// The default gives a value-initialized OptionalSteps, so every step stays off whatever the
// direction.
OptionalSteps ConversionIo::StepsFor(Direction /*direction*/) const {
    return {};
}

ConvertOptions OptionsFor(Direction direction, std::string_view entry, const std::string& caption,
                          const std::string& charset, const OptionalSteps& steps) {
    ConvertOptions options;
    options.direction = direction;
    options.baseName = BaseName(entry);
    options.steps = steps;
    if (direction == Direction::TextToHtml) {
        options.caption = caption;
        options.charset = charset;
    }
    return options;
}

std::string ResultPath(const std::string& resultFolder, std::string_view entry,
                       Direction direction) {
    return platform::WithTrailingSeparator(resultFolder) + TargetName(entry, direction);
}

void RunConversion(ConversionIo& io, ConversionState& state) {
    io.EnterFolder(io.ResultFolderText());
    const int count = io.QueueCount();
    for (int i = 0; i < count; ++i) {
        const std::string entry = io.QueueEntry(i);
        // The separator is added even after one that ends the folder text; the system
        // reads the doubled separator as one.
        const std::string sourcePath = io.SourceFolderText() + kSeparator + entry;
        const std::string resultFolder = io.ResultFolderText();
        // The direction is read again for each entry, so a change made during the run applies to
        // the next file.
        const Direction direction = io.ChosenDirection();
        // The window's pages name its own charset; its caption is read only for a page.
        const bool page = direction == Direction::TextToHtml;
        const ConvertOptions options =
            OptionsFor(direction, entry, page ? io.Caption() : std::string(),
                       std::string(kDefaultCharset), io.StepsFor(direction));
        ConvertFile(sourcePath, ResultPath(resultFolder, entry, direction), options, state);
        io.SetStatusText(" Convert: " + entry);
        // The product is taken in 64 bits so that i times ProgressMax cannot overflow an int. For
        // example, i=3, max=100 and count=4 give 75. The last entry shows (count-1)/count, and
        // position 0 follows after the loop.
        io.SetProgressPosition(
            static_cast<int>(static_cast<std::int64_t>(i) * io.ProgressMax() / count));
    }
    io.SetProgressPosition(0);
    io.SetStatusText("");
}

}  // namespace lineshift
