#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/stream.h"

namespace lineshift::test {

// What the streaming run writes for `bytes`, read in blocks of `blockSize` bytes. With
// `insideTag` the run starts with that open-tag flag and leaves its last value there. A run
// that reports a failure fails the test.
std::string Streamed(std::string_view bytes, const ConvertOptions& options, size_t blockSize,
                     int* insideTag = nullptr);

}  // namespace lineshift::test
