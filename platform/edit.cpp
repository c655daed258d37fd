#include "platform/edit.h"

namespace lineshift::platform {

void Edit::SetText(const QString& text) {
    if (text == QLineEdit::text()) return;
    setText(text);
    if (m_onChange) m_onChange();
}

}  // namespace lineshift::platform
