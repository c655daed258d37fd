#include "convert/layout.h"

#include <utility>

namespace lineshift {

LayoutReader::LayoutReader(OutputBuffer& out, bool decodeEntities, TextLayout::Drain drain)
    : m_layout(out, decodeEntities, std::move(drain)), m_tokenizer(m_layout) {}

void LayoutReader::Feed(std::string_view block) {
    m_tokenizer.Feed(block);
}

void LayoutReader::Finish() {
    m_tokenizer.Finish();
}

}  // namespace lineshift
