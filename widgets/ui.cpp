/*
 * Holds small helpers that make the windows' widgets behave alike: fixed row heights with tooltips
 * for cut text, Return and Enter clicking focused buttons, plain-text labels and titles, the Song
 * font, and readable disabled edits. The delegate and the event filter are parented to the view or
 * window they serve, so Qt deletes them with it. Each helper acts once, at the moment it is
 * called. ShowPlainText and ClickFocusedButtonOnReturn therefore reach only the children that
 * exist at that moment.
 */
#include "widgets/ui.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace lineshift::widgets {
namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), m_height(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Keeps the style's natural width but forces the height, so every row is m_height pixels
        // tall.
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

    // The tooltip is the row's whole text, shown only when the row cuts it short.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid()) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        QStyleOptionViewItem item = option;
        // Works on a copy that is filled with this row's text and font, which the bare option
        // lacks.
        initStyleOption(&item, index);
        const QStyle* style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        // The style keeps a margin on either side of the text inside its rectangle.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        // A row as wide as its text may still reach past the view's visible width.
        const int visibleRight = std::min(textRect.right(), view->viewport()->width() - 1);
        // For example, a text rectangle from 0 to 199 in a 150-pixel viewport with margin 3 gives
        // room 149 - 0 + 1 - 6 = 144 pixels.
        const int room = visibleRight - std::max(textRect.left(), 0) + 1 - 2 * margin;
        if (item.fontMetrics.horizontalAdvance(item.text) <= room) {
            QToolTip::hideText();
            // Handled with nothing shown, which also hides a tooltip left over from a row that was
            // cut.
            event->ignore();
            return true;
        }
        QToolTip::showText(event->globalPos(), item.text, view->viewport(), option.rect);
        return true;
    }

private:
    int m_height;
};

class ReturnClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Only plain Return or keypad Enter counts; with Shift, Ctrl or Alt held, the key passes
        // on unchanged.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled()) return false;
        // An auto-repeated key is swallowed without a click, so holding Return down clicks only
        // once.
        if (!key->isAutoRepeat()) button->click();
        return true;
    }
};

}  // namespace

QFont SongFont() {
    QFont font;
    font.setFamilies({QString::fromUtf8("宋体"), u"AR PL UMing CN"_s, u"AR PL UMing TW"_s});
    font.setPixelSize(12);
    return font;
}

}  // namespace lineshift::widgets

namespace lineshift::widgets {

void ShowPlainText(QWidget& window) {
    for (QLabel* label : window.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

void SetPlainWindowTitle(QWidget& window, const QString& title) {
    window.setWindowTitle(QString(title).replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}

QString PlainWindowTitle(const QWidget& window) {
    return window.windowTitle().replace(QLatin1String("[*][*]"), QLatin1String("[*]"));
}

void SetItemHeight(QAbstractItemView& view, int height) {
    view.setItemDelegate(new FixedHeightDelegate(height, &view));
}

void ClickFocusedButtonOnReturn(QWidget& window) {
    auto* filter = new ReturnClicks(&window);
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        button->installEventFilter(filter);
    }
}

void KeepDisabledTextReadable(QWidget& edit) {
    QPalette palette = edit.palette();
    // Only the disabled text colour changes; the disabled background stays, so the field still
    // looks disabled.
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     palette.color(QPalette::Active, QPalette::Text));
    edit.setPalette(palette);
}

}  // namespace lineshift::widgets
