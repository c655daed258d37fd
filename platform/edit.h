#pragma once

#include <functional>

#include <QLineEdit>

namespace lineshift::platform {

// An edit box whose change event runs when its text is set to a different text, before the
// setting returns; the same text runs nothing. A disabled box behaves the same.
class Edit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    void SetText(const QString& text);
    void SetOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

private:
    std::function<void()> m_onChange;
};

}  // namespace lineshift::platform
