#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include "app/form_main.h"
#include "selection/folder_choice.h"
#include "selection/queue.h"
#include "widgets/file_list_box.h"
#include "widgets/filter_combo_box.h"
#include "widgets/folder_edit.h"

// The handlers of the folder fields, the source list and its filter, the queue and the count
// panels: what they do is in selection/.

namespace selection = lineshift::selection;

QByteArray TFormMain::BrowseForFolder() {
    return selection::BrowseForFolder(m_desktop, this);
}

// Each folder button's dialog opens at the folder of the field it fills.
void TFormMain::ButtonSourceFolderClick() {
    const QByteArray path = selection::ChooseFolder(m_desktop, this, *EditSourceFolder);
    if (path.isEmpty()) return;
    selection::SetFolderField(*EditSourceFolder, path);
    selection::SetFolderField(*EditResultFolder, path);
}

void TFormMain::ButtonResultFolderClick() {
    const QByteArray path = selection::ChooseFolder(m_desktop, this, *EditResultFolder);
    if (path.isEmpty()) return;
    selection::SetFolderField(*EditResultFolder, path);
}

void TFormMain::EditSourceFolderChange() {
    selection::ListFolderFiles(*EditSourceFolder, *FileListBoxSource);
}

void TFormMain::ApplyChosenFilter() {
    FilterComboBox1->ApplySelectedMask();
}

void TFormMain::ButtonAddClick() {
    selection::AddNames(*FileListBoxSource, *ListBoxConvert, true);
}

void TFormMain::FileListBoxSourceDblClick() {
    ButtonAddClick();
}

// A click only selects, which the list box does itself; the handler has nothing to add.
void TFormMain::FileListBoxSourceClick() {}

void TFormMain::ButtonAddAllClick() {
    selection::AddNames(*FileListBoxSource, *ListBoxConvert, false);
}

void TFormMain::ButtonRemoveClick() {
    selection::RemoveSelected(*ListBoxConvert);
}

void TFormMain::ListBoxConvertDblClick() {
    ButtonRemoveClick();
}

void TFormMain::ButtonRemoveAllClick() {
    selection::RemoveAll(*ListBoxConvert);
}

// Ticks every millisecond while the lists change. A tick that finds both counts as shown
// stops the timer until a list changes again, so an idle window does not wake a thousand
// times a second.
void TFormMain::Timer1Timer() {
    const bool sourceChanged =
        selection::ShowCount(*PanelFilesSourceCount, FileListBoxSource->count());
    const bool queueChanged = selection::ShowCount(*PanelFilesResultCount, ListBoxConvert->count());
    if (!sourceChanged && !queueChanged) Timer1->stop();
}

void TFormMain::WatchCounts() {
    selection::WakeOnCountChange(*FileListBoxSource, *Timer1);
    selection::WakeOnCountChange(*ListBoxConvert, *Timer1);
}
