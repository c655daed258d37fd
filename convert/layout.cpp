#include "convert/layout.h"

namespace lineshift {

LayoutReader::LayoutReader(OutputBuffer& out, bool decodeEntities)
    : m_layout(out, decodeEntities), m_tokenizer(m_layout) {}

void LayoutReader::Feed(std::string_view block) {
    m_tokenizer.Feed(block);
}

void LayoutReader::Finish() {
    m_tokenizer.Finish();
}

}  // namespace lineshift
