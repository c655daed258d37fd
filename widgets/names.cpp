/*
 * Stores a file name's raw bytes in a list item's user role beside its shown text, so the exact
 * name survives display.
 */
#include "widgets/names.h"

#include <QListWidgetItem>

#include "localization/shown_text.h"

namespace lineshift::widgets {
namespace {

constexpr int kBytesRole = Qt::UserRole;

}  // namespace

QListWidgetItem* NameItem(const QByteArray& bytes) {
    auto* item = new QListWidgetItem(localization::ShownText(bytes));
    item->setData(kBytesRole, bytes);
    return item;
}

QByteArray NameBytes(const QListWidgetItem& item) {
    return item.data(kBytesRole).toByteArray();
}

}  // namespace lineshift::widgets
