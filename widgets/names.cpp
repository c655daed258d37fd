#include "widgets/names.h"

#include <QListWidgetItem>

namespace lineshift::widgets {
namespace {

constexpr int kBytesRole = Qt::UserRole;

}  // namespace

QString ShownText(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);
}

QByteArray TextBytes(const QString& text) {
    return text.toUtf8();
}

QListWidgetItem* NameItem(const QByteArray& bytes) {
    auto* item = new QListWidgetItem(ShownText(bytes));
    item->setData(kBytesRole, bytes);
    return item;
}

QByteArray NameBytes(const QListWidgetItem& item) {
    return item.data(kBytesRole).toByteArray();
}

}  // namespace lineshift::widgets
