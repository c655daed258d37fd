#include "convert/layout.h"

namespace lineshift {

LayoutReader::LayoutReader(OutputBuffer& out, bool decodeEntities, bool mainContent)
    : m_layout(out, decodeEntities),
      m_main(mainContent ? std::make_unique<MainContent>(out, decodeEntities) : nullptr),
      m_tokenizer(m_main ? static_cast<TokenSink&>(*m_main) : m_layout) {}

void LayoutReader::Feed(std::string_view block) {
    m_tokenizer.Feed(block);
}

void LayoutReader::Finish() {
    m_tokenizer.Finish();
}

}  // namespace lineshift
