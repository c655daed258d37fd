#pragma once

#include <QByteArray>

class QListWidgetItem;

// The list boxes' entries are file names, which are bytes: each entry keeps the bytes it
// shows through localization::ShownText.
namespace lineshift::widgets {

// A list item that shows `bytes` and keeps them.
QListWidgetItem* NameItem(const QByteArray& bytes);
// The bytes a list item keeps.
QByteArray NameBytes(const QListWidgetItem& item);

}  // namespace lineshift::widgets
