#include "convert/output.h"

#include <algorithm>
#include <cstring>

namespace lineshift {

char* OutputBuffer::Reserve(size_t extra) {
    if (m_capacity - m_size < extra) {
        const size_t capacity = std::max(m_size + extra, m_capacity * 2);
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size) std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }
    return m_data.get() + m_size;
}

void OutputBuffer::Append(std::string_view bytes) {
    char* end = Reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(end, bytes.data(), bytes.size());
    m_size += bytes.size();
}

void OutputBuffer::DropFront(size_t count) {
    count = std::min(count, m_size);
    if (count == 0) return;
    if (count < m_size) std::memmove(m_data.get(), m_data.get() + count, m_size - count);
    m_size -= count;
}

void OutputBuffer::Trim(size_t limit) {
    if (m_capacity <= limit) return;
    m_data.reset();
    m_size = 0;
    m_capacity = 0;
}

}  // namespace lineshift
