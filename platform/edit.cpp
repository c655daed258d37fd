/*
 * Sets an edit box's bytes; its shown text and the change handler update only on a change.
 */
#include "platform/edit.h"

#include "platform/names.h"

namespace lineshift::platform {

void Edit::SetBytes(const QByteArray& bytes) {
    if (bytes == m_bytes) return;
    m_bytes = bytes;
    setText(ShownText(bytes));
    if (m_onChange) m_onChange();
}

}  // namespace lineshift::platform
