#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include "app/form_main.h"
#include "widgets/file_list_box.h"
#include "widgets/names.h"

namespace {

// The queue's entries keep the bytes of the names they were added from.
void AppendNames(QListWidget& from, QListWidget& to, bool selectedOnly) {
    for (int i = 0; i < from.count(); ++i) {
        const QListWidgetItem& item = *from.item(i);
        if (!selectedOnly || item.isSelected()) {
            to.addItem(lineshift::widgets::NameItem(lineshift::widgets::NameBytes(item)));
        }
    }
}

// Sets "文件: <count>" when the count differs from the one shown; an unchanged count
// repaints nothing. Returns whether the panel changed.
bool ShowCount(QLabel& panel, int count) {
    const QString text = QString::fromUtf8("文件: ") + QString::number(count);
    if (panel.text() == text) return false;
    panel.setText(text);
    return true;
}

}  // namespace

void TFormMain::ButtonAddClick() {
    AppendNames(*FileListBoxSource, *ListBoxConvert, true);
}

void TFormMain::FileListBoxSourceDblClick() {
    ButtonAddClick();
}

// A click only selects, which the list box does itself; the handler has nothing to add.
void TFormMain::FileListBoxSourceClick() {}

void TFormMain::ButtonAddAllClick() {
    AppendNames(*FileListBoxSource, *ListBoxConvert, false);
}

void TFormMain::ButtonRemoveClick() {
    // From the last entry to the first, so that the entries not yet visited keep their places.
    for (int i = ListBoxConvert->count() - 1; i >= 0; --i) {
        if (ListBoxConvert->item(i)->isSelected()) delete ListBoxConvert->takeItem(i);
    }
}

void TFormMain::ListBoxConvertDblClick() {
    ButtonRemoveClick();
}

void TFormMain::ButtonRemoveAllClick() {
    for (int i = ListBoxConvert->count() - 1; i >= 0; --i) delete ListBoxConvert->takeItem(i);
}

// Ticks every millisecond while the lists change. A tick that finds both counts as shown
// stops the timer until a list changes again, so an idle window does not wake a thousand
// times a second.
void TFormMain::Timer1Timer() {
    const bool sourceChanged = ShowCount(*PanelFilesSourceCount, FileListBoxSource->count());
    const bool queueChanged = ShowCount(*PanelFilesResultCount, ListBoxConvert->count());
    if (!sourceChanged && !queueChanged) Timer1->stop();
}

void TFormMain::WatchCounts() {
    for (QListWidget* list : {static_cast<QListWidget*>(FileListBoxSource), ListBoxConvert}) {
        QAbstractItemModel* model = list->model();
        auto wake = [this] {
            if (!Timer1->isActive()) Timer1->start();
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, wake);
        connect(model, &QAbstractItemModel::rowsRemoved, this, wake);
        connect(model, &QAbstractItemModel::modelReset, this, wake);
    }
}
