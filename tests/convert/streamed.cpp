/*
 * Feeds a copy of `bytes` to ConvertStream in blocks of `blockSize`, appends every piece handed to
 * the sink into one string and returns it, copying the open-tag flag in before and out after.
 */
#include "tests/convert/streamed.h"

#include <sstream>

#include <gtest/gtest.h>

namespace lineshift::test {

std::string Streamed(std::string_view bytes, const ConvertOptions& options, size_t blockSize,
                     int* insideTag) {
    ConversionState state;
    state.BlockSize = blockSize;
    if (insideTag) state.InsideTag = *insideTag;
    std::istringstream in{std::string(bytes)};
    std::string out;
    const ConvertResult result = ConvertStream(in, options, state, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    EXPECT_TRUE(result.written);
    if (insideTag) *insideTag = state.InsideTag;
    return out;
}

}  // namespace lineshift::test
