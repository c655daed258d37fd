#pragma once

#include <string>
#include <string_view>

#include "convert/direction.h"
#include "convert/stream.h"

namespace lineshift {

// What a run reads and writes. The window supplies its controls; tests supply plain values.
// Each input is read at the moment the run needs it.
class ConversionIo {
public:
    virtual ~ConversionIo() = default;

    virtual int QueueCount() const = 0;
    virtual std::string QueueEntry(int index) const = 0;
    virtual std::string SourceFolderText() const = 0;
    virtual std::string ResultFolderText() const = 0;
    virtual Direction ChosenDirection() const = 0;
    virtual std::string Caption() const = 0;
    virtual int ProgressMax() const = 0;
    // The optional steps the files of `direction` are converted with; none unless a front end
    // asks for them.
    virtual OptionalSteps StepsFor(Direction direction) const;

    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetProgressPosition(int position) = 0;

    // The run makes the result folder the current directory and ignores a failure.
    virtual void EnterFolder(const std::string& folder);
};

inline constexpr char kSeparator = '/';

// What the file `entry` converts with in `direction`. The caption and the charset are named
// only in generated pages, so converting to text leaves them at their defaults.
ConvertOptions OptionsFor(Direction direction, std::string_view entry, const std::string& caption,
                          const std::string& charset, const OptionalSteps& steps);

// The path of the result of `entry` in `resultFolder`: a separator is added unless the folder
// text ends in one.
std::string ResultPath(const std::string& resultFolder, std::string_view entry,
                       Direction direction);

// Converts every queue entry in order. Throws ConvertError on the first file that cannot be
// read, written, or that would overwrite its own source; earlier targets stay on disk.
void RunConversion(ConversionIo& io, ConversionState& state);

}  // namespace lineshift
