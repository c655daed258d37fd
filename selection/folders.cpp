#include <QFileInfo>

#include "app/form_main.h"
#include "platform/desktop.h"
#include "platform/edit.h"
#include "platform/file_list_box.h"
#include "platform/filter_combo_box.h"

namespace {

// A folder chosen in the dialog goes into a field in two settings, the path and then the
// path with a separator, each of which fires the field's change event when it changes the
// text. The root "/" so becomes "//", which still names the root.
void SetFolderField(lineshift::platform::Edit& field, const QString& path) {
    field.SetText(path);
    field.SetText(field.text() + '/');
}

}  // namespace

QString TFormMain::BrowseForFolder() {
    return m_desktop.BrowseForFolder(this, QStringLiteral("Select Directory"));
}

void TFormMain::ButtonSourceFolderClick() {
    const QString path = BrowseForFolder();
    if (path.isEmpty()) return;
    SetFolderField(*EditSourceFolder, path);
    SetFolderField(*EditResultFolder, path);
}

void TFormMain::ButtonResultFolderClick() {
    const QString path = BrowseForFolder();
    if (path.isEmpty()) return;
    SetFolderField(*EditResultFolder, path);
}

void TFormMain::EditSourceFolderChange() {
    const QString text = EditSourceFolder->text();
    if (QFileInfo(text).isDir()) {
        FileListBoxSource->SetFolderText(text);
        FileListBoxSource->Update();
    } else {
        // The list keeps its folder, so a later re-read shows that folder's files again.
        FileListBoxSource->clear();
    }
}

void TFormMain::FilterComboBox1Select() {
    FilterComboBox1->ApplySelectedMask();
}
