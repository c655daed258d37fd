/*
 * Grows, shifts and releases the realloc-managed memory behind OutputBuffer.
 */
#include "convert/output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace lineshift {

void OutputBuffer::Free::operator()(char* data) const {
    std::free(data);
}

void OutputBuffer::Grow(size_t extra) {
    // This keeps m_size + extra within half of size_t's range, so the sum on the next line cannot
    // wrap.
    if (extra > std::numeric_limits<size_t>::max() / 2 - m_size) throw std::bad_alloc();
    // Doubling the capacity keeps the cost of many small reserves linear.
    const size_t capacity = std::max(m_size + extra, m_capacity * 2);
    // What lies past the size need not be kept: an empty buffer is allocated afresh.
    if (m_size == 0) m_data.reset();
    void* data = std::realloc(m_data.get(), capacity);
    if (data == nullptr) throw std::bad_alloc();
    // The pointer is released unfreed, since realloc has already moved or freed that block.
    static_cast<void>(m_data.release());
    m_data.reset(static_cast<char*>(data));
    m_capacity = capacity;
}

void OutputBuffer::DropFront(size_t count) {
    count = std::min(count, m_size);
    if (count == 0) return;
    if (count < m_size) std::memmove(m_data.get(), m_data.get() + count, m_size - count);
    m_size -= count;
}

void OutputBuffer::Trim(size_t limit) {
    // Buffers at or under the limit are kept so the next file reuses them.
    if (m_capacity <= limit) return;
    m_data.reset();
    m_size = 0;
    m_capacity = 0;
}

}  // namespace lineshift
