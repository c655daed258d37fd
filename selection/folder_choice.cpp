#include "app/form_main.h"
#include "platform/folders.h"
#include "widgets/desktop.h"
#include "widgets/file_list_box.h"
#include "widgets/filter_combo_box.h"
#include "widgets/folder_edit.h"
#include "widgets/names.h"

namespace {

// A folder chosen in the dialog goes into a field in two settings, the path and then the
// path with a separator, each of which fires the field's change event when it changes the
// text. The root "/" so becomes "//", which still names the root.
void SetFolderField(lineshift::widgets::FolderEdit& field, const QByteArray& path) {
    field.SetBytes(path);
    field.SetBytes(field.Bytes() + '/');
}

}  // namespace

// The dialog answers with text, so a folder whose name is not valid UTF-8 comes back as its
// shown text, not as its bytes.
QByteArray TFormMain::BrowseForFolder() {
    return lineshift::widgets::TextBytes(
        m_desktop.BrowseForFolder(this, QStringLiteral("Select Directory")));
}

// Each folder button's dialog opens at the folder of the field it fills.
void TFormMain::ButtonSourceFolderClick() {
    m_desktop.SetFolderDialogStart(lineshift::widgets::ShownText(EditSourceFolder->Bytes()));
    const QByteArray path = BrowseForFolder();
    if (path.isEmpty()) return;
    SetFolderField(*EditSourceFolder, path);
    SetFolderField(*EditResultFolder, path);
}

void TFormMain::ButtonResultFolderClick() {
    m_desktop.SetFolderDialogStart(lineshift::widgets::ShownText(EditResultFolder->Bytes()));
    const QByteArray path = BrowseForFolder();
    if (path.isEmpty()) return;
    SetFolderField(*EditResultFolder, path);
}

void TFormMain::EditSourceFolderChange() {
    const QByteArray text = EditSourceFolder->Bytes();
    if (lineshift::platform::IsFolder(text.toStdString())) {
        FileListBoxSource->SetFolderText(text);
        FileListBoxSource->Reread();
    } else {
        // The list keeps its folder, so a later re-read shows that folder's files again.
        FileListBoxSource->clear();
    }
}

void TFormMain::ApplyChosenFilter() {
    FilterComboBox1->ApplySelectedMask();
}
