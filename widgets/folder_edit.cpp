#include "widgets/folder_edit.h"

#include "localization/shown_text.h"

namespace lineshift::widgets {

void FolderEdit::SetBytes(const QByteArray& bytes) {
    if (bytes == m_bytes) return;
    m_bytes = bytes;
    setText(localization::ShownText(bytes));
    setToolTip(text());  // a long folder shows only part of itself
    if (m_onChange) m_onChange();
}

}  // namespace lineshift::widgets
