/*
 * Sends page blocks through one tokenizer, to the main-content extractor when asked for and
 * otherwise to the plain layout, counting the bytes fed so the extractor can give up past its
 * limit.
 */
#include "convert/layout.h"

#include <utility>

namespace lineshift {

LayoutReader::LayoutReader(OutputBuffer& out, bool decodeEntities, TextLayout::Drain drain,
                           bool mainContent, std::uint64_t mainLimit)
    : m_layout(out, decodeEntities, std::move(drain)),
      m_main(mainContent ? std::make_unique<MainContent>(out, decodeEntities) : nullptr),
      m_tokenizer(m_main ? static_cast<TokenSink&>(*m_main) : m_layout),
      m_mainLimit(mainLimit) {}

void LayoutReader::SetUtf8(bool utf8) {
    m_layout.SetUtf8(utf8);
    if (m_main) m_main->SetUtf8(utf8);
}

void LayoutReader::Feed(std::string_view block) {
    m_fed += block.size();
    // Zero means no limit; giving up before this block is tokenized passes this block straight
    // through too.
    if (m_main && m_mainLimit != 0 && m_fed > m_mainLimit) m_main->GiveUp();
    m_tokenizer.Feed(block);
    if (m_main) m_main->KeepWithin(m_fed);
}

void LayoutReader::Finish() {
    m_tokenizer.Finish();
}

}  // namespace lineshift
