#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

namespace lineshift {

// Takes converted bytes piece by piece. Returns false when they could not be written; the
// conversion then stops.
using ByteSink = std::function<bool(std::string_view bytes)>;

// Converted bytes not yet handed to a sink. The converters write into it through a raw end
// pointer after reserving room for a whole block, so appending costs no check per line. It
// keeps its capacity from file to file. It grows with realloc: a large buffer (one the system
// maps apart) is then moved by the page tables instead of copied, so a buffer that grows to
// hold a long line never needs the memory of two copies of it.
class OutputBuffer {
public:
    size_t size() const { return m_size; }
    char* data() { return m_data.get(); }
    const char* data() const { return m_data.get(); }
    std::string_view view() const { return {m_data.get(), m_size}; }

    // Makes room for `extra` more bytes and returns the end, where they go. Called for every
    // piece of a line, so the check that there is room is built into the caller.
    char* Reserve(size_t extra) {
        if (m_capacity - m_size < extra) Grow(extra);
        return m_data.get() + m_size;
    }
    // Sets the end after bytes were written through Reserve's pointer.
    void SetEnd(const char* end) { m_size = static_cast<size_t>(end - m_data.get()); }
    // Called for every word of a laid-out line, so it is built into the caller as well.
    void Append(std::string_view bytes) {
        char* const end = Reserve(bytes.size());
        if (!bytes.empty()) std::memcpy(end, bytes.data(), bytes.size());
        m_size += bytes.size();
    }
    // Drops the last `count` bytes (all of them when it holds fewer).
    void DropBack(size_t count) { m_size -= count < m_size ? count : m_size; }
    void clear() { m_size = 0; }
    // Drops the first `count` bytes, moving the rest to the front.
    void DropFront(size_t count);
    // Lets go of the memory when it grew past `limit` (after a very long line).
    void Trim(size_t limit);

private:
    // Grows the buffer to hold `extra` more bytes.
    void Grow(size_t extra);

    struct Free {
        void operator()(char* data) const;
    };

    std::unique_ptr<char, Free> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

}  // namespace lineshift
