#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lineshift::test {

// Random inputs for the tests that hold a fast path against a plain one: texts joined from
// pieces chosen to reach the rules' edges, texts of single bytes, block sizes. The stream is
// fixed by the starting value, so every run tries the same inputs and a failure shows again.
class RandomText {
public:
    explicit RandomText(std::uint32_t start) : m_engine(start) {}

    // 0 to `most` pieces, each one of `pieces` (which must not be empty), one after another.
    std::string Join(const std::vector<std::string>& pieces, int most);

    // `length` bytes, each one of `alphabet` (which must not be empty).
    std::string Bytes(std::string_view alphabet, size_t length);

    // A number from `low` to `high`, both included: a block size, a cut.
    size_t Between(size_t low, size_t high);

private:
    std::mt19937 m_engine;
};

}  // namespace lineshift::test
