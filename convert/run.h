#pragma once

#include <string>
#include <string_view>

#include "convert/direction.h"
#include "convert/stream.h"

namespace lineshift {

// What a run reads and writes. The window supplies its controls; tests and the command-line
// front end supply plain values. Each input is read at the moment the run needs it.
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

    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetProgressPosition(int position) = 0;

    // The run makes the result folder the current directory and ignores a failure.
    virtual void EnterFolder(const std::string& folder);
    // The charset named in generated pages.
    virtual std::string Charset() const;
    // Steps beyond the window's rules; none unless a front end offers them.
    virtual OptionalSteps Steps() const;
};

inline constexpr char kSeparator = '/';

// Converts every queue entry in order. Throws ConvertError on the first file that cannot be
// read, written, or that would overwrite its own source; earlier targets stay on disk.
void RunConversion(ConversionIo& io, ConversionState& state);

}  // namespace lineshift
