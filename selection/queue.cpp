/*
 * Copies entries between Qt list widgets that make up a file queue, removes them again, and keeps
 * a count label and a timer in step with a list's rows. AddNames builds each new entry from a
 * source item's name bytes rather than its visible text. ShowCount returns whether the label
 * changed, so a caller can skip follow-up work. WakeOnCountChange ties a timer to row insertion,
 * removal and reset.
 */
#include "selection/queue.h"

#include <QLabel>
#include <QListWidget>
#include <QString>
#include <QTimer>

#include "widgets/names.h"

namespace lineshift::selection {

void AddNames(const QListWidget& from, QListWidget& queue, bool selectedOnly) {
    for (int i = 0; i < from.count(); ++i) {
        const QListWidgetItem& item = *from.item(i);
        if (!selectedOnly || item.isSelected()) {
            queue.addItem(widgets::NameItem(widgets::NameBytes(item)));
        }
    }
}

void RemoveSelected(QListWidget& queue) {
    // From the last entry to the first, so that the entries not yet visited keep their places.
    for (int i = queue.count() - 1; i >= 0; --i) {
        // takeItem detaches the item and gives it to the caller, so the delete is what frees it.
        if (queue.item(i)->isSelected()) delete queue.takeItem(i);
    }
}

void RemoveAll(QListWidget& queue) {
    // Going backwards means each takeItem removes the current last row.
    for (int i = queue.count() - 1; i >= 0; --i) delete queue.takeItem(i);
}

bool ShowCount(QLabel& panel, int count) {
    const QString text = QString::fromUtf8("文件: ") + QString::number(count);
    if (panel.text() == text) return false;
    panel.setText(text);
    return true;
}

void WakeOnCountChange(const QListWidget& list, QTimer& timer) {
    QAbstractItemModel* model = list.model();
    // The connections below use `timer` as their context object, so Qt drops them if the timer is
    // destroyed before the list.
    auto wake = [&timer] {
        // A running timer is left alone, so a burst of row changes does not keep pushing its
        // timeout back.
        if (!timer.isActive()) timer.start();
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &timer, wake);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &timer, wake);
    QObject::connect(model, &QAbstractItemModel::modelReset, &timer, wake);
}

}  // namespace lineshift::selection
