#include <QLabel>
#include <QListWidget>

#include "app/form_main.h"
#include "platform/file_list_box.h"

namespace {

void AppendNames(QListWidget& from, QListWidget& to, bool selectedOnly) {
    QStringList names;
    for (int i = 0; i < from.count(); ++i) {
        if (!selectedOnly || from.item(i)->isSelected()) names << from.item(i)->text();
    }
    to.addItems(names);
}

void SetIfChanged(QLabel& panel, const QString& text) {
    if (panel.text() != text) panel.setText(text);
}

}  // namespace

void TFormMain::ButtonAddClick() {
    AppendNames(*FileListBoxSource, *ListBoxConvert, true);
}

void TFormMain::FileListBoxSourceDblClick() {
    ButtonAddClick();
}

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

// Runs every millisecond: only a count that changed is repainted, so the idle window
// costs next to nothing.
void TFormMain::Timer1Timer() {
    const QString prefix = QString::fromUtf8("文件: ");
    SetIfChanged(*PanelFilesSourceCount, prefix + QString::number(FileListBoxSource->count()));
    SetIfChanged(*PanelFilesResultCount, prefix + QString::number(ListBoxConvert->count()));
}
