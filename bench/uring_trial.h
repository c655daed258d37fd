#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/direction.h"
#include "convert/stream.h"

// What the parts of the io_uring trial share: the files of a run, the run itself, and the
// two ways of converting them (bench/uring_trial.cpp says what the trial does).
namespace lineshift::uring_trial {

inline constexpr size_t kBlockSize = lineshift::kDefaultBlockSize;

struct Source {
    std::string name;    // in the source folder
    std::string path;    // source folder + "/" + name
    std::string target;  // result folder + "/" + result name
    std::string result;  // the result's name
    std::uint64_t size = 0;
};

struct Run {
    std::string sourceFolder;
    std::string resultFolder;
    int resultFd = -1;  // O_PATH descriptor of the result folder
    mode_t mode = 0;    // the new files' mode
    ConversionState state;
    int failures = 0;
};

// Reports the failure of `path` with the system's error `error` and counts it.
void Fail(Run& run, const std::string& path, int error);

// The options a source is converted with: HTML to text, named after the source.
ConvertOptions OptionsFor(const Source& source);

// One file the plain way (bench/uring_trial_plain.cpp).
void ConvertPlain(Run& run, const Source& source);

// Every regular file of `sources` the plain way.
void RunPlain(Run& run, std::vector<Source>& sources);

// Every regular file of `sources` through one io_uring, `batch` files at a time, with at most
// `workers` of the kernel's worker threads (0: its own cap); the plain way, with a message,
// where the ring cannot be set up (bench/uring_trial_ring.cpp).
void RunWithRing(Run& run, std::vector<Source>& sources, unsigned batch, unsigned workers,
                 bool defer);

}  // namespace lineshift::uring_trial
