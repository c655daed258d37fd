/*
 * Sets the box's bytes and shown text together, running the handler only on new bytes.
 */
#include "widgets/edit.h"

#include "widgets/names.h"

namespace lineshift::widgets {

void Edit::SetBytes(const QByteArray& bytes) {
    if (bytes == m_bytes) return;
    m_bytes = bytes;
    setText(ShownText(bytes));
    if (m_onChange) m_onChange();
}

}  // namespace lineshift::widgets
