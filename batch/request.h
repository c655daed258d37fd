#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/direction.h"
#include "convert/stream.h"
#include "platform/tree.h"

namespace lineshift::batch {

// A file or, in a recursive run, a folder to convert, as the caller names it.
struct BatchSource {
    std::string path;
    // A folder below the output folder that the result goes into (made when missing); ""
    // for the output folder itself.
    std::string subfolder{};
    // Not empty for a file that a walk of the folder `tree` (ListSources) listed elsewhere,
    // as the Python module lists a tree where it is called and converts its files where Dask
    // runs them: `listed` is what that walk saw. The file is planned and checked as one
    // this run's own walk found.
    std::string tree{};
    platform::TreeFile listed{};
};

// One run over many files: what every front end that converts files fills in. The front end
// parses its own arguments; the run sees only this.
struct BatchRequest {
    std::vector<BatchSource> sources;
    // The folder the results are written into; none: each file's own folder.
    std::optional<std::string> output;
    Direction direction = Direction::HtmlToText;
    // Named in generated pages.
    std::string caption;
    std::string charset = "utf-8";
    OptionalSteps steps;
    // Files converted at a time; 0: the number of cores.
    unsigned jobs = 0;
    // A source that is a folder converts the files below it (see ListSources); otherwise
    // it is refused.
    bool recursive = false;
    // A result that exists when the run is planned is left alone.
    bool noClobber = false;
};

}  // namespace lineshift::batch
