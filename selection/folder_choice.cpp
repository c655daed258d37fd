#include "selection/folder_choice.h"

#include "localization/shown_text.h"
#include "platform/folders.h"
#include "widgets/desktop.h"
#include "widgets/file_list_box.h"
#include "widgets/folder_edit.h"

namespace lineshift::selection {

QByteArray BrowseForFolder(widgets::Desktop& desktop, QWidget* owner) {
    return localization::TextBytes(
        desktop.BrowseForFolder(owner, QStringLiteral("Select Directory")));
}

QByteArray ChooseFolder(widgets::Desktop& desktop, QWidget* owner,
                        const widgets::FolderEdit& field) {
    desktop.SetFolderDialogStart(localization::ShownText(field.Bytes()));
    return BrowseForFolder(desktop, owner);
}

// Each of the two settings fires the field's change event when it changes the text. The root
// "/" so becomes "//", which still names the root.
void SetFolderField(widgets::FolderEdit& field, const QByteArray& path) {
    field.SetBytes(path);
    field.SetBytes(field.Bytes() + '/');
}

void ListFolderFiles(const widgets::FolderEdit& field, widgets::FileListBox& list) {
    const QByteArray& text = field.Bytes();
    if (platform::IsFolder(text.toStdString())) {
        list.SetFolderText(text);
        list.Reread();
    } else {
        // The list keeps its folder, so a later re-read shows that folder's files again.
        list.clear();
    }
}

}  // namespace lineshift::selection
