#pragma once

#include <functional>

#include <QByteArray>
#include <QLineEdit>

namespace lineshift::widgets {

// An edit box holding a folder text as bytes, shown through localization::ShownText. Its
// change event runs when its bytes are set to different bytes, before the setting returns; the
// same bytes run nothing. A disabled box behaves the same. The whole text is also the box's
// tooltip.
//
// SetBytes is the only way to change the text: QLineEdit's own setters would change the shown
// text without the bytes and without the change event, so they are private here.
class FolderEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    const QByteArray& Bytes() const { return m_bytes; }
    void SetBytes(const QByteArray& bytes);
    void SetOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

private:
    using QLineEdit::clear;
    using QLineEdit::insert;
    using QLineEdit::setText;

    QByteArray m_bytes;
    std::function<void()> m_onChange;
};

}  // namespace lineshift::widgets
