#include "widgets/ui.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QStyledItemDelegate>

namespace lineshift::widgets {
namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), m_height(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

}  // namespace

QFont SongFont() {
    QFont font;
    font.setFamilies({QString::fromUtf8("宋体"), "AR PL UMing CN", "AR PL UMing TW"});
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

}  // namespace lineshift::widgets
