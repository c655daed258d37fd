#pragma once

#include <QByteArray>

class QWidget;

namespace lineshift::widgets {
class Desktop;
class FileListBox;
class FolderEdit;
}  // namespace lineshift::widgets

// The folder fields: choosing a folder in the dialog, and the source list following its field.
namespace lineshift::selection {

// Shows the folder dialog over `owner`; returns the chosen folder, or an empty string. The
// dialog answers with text, so a folder whose name is not valid UTF-8 comes back as its shown
// text, not as its bytes.
QByteArray BrowseForFolder(widgets::Desktop& desktop, QWidget* owner);

// Shows the folder dialog over `owner`, opening at the folder of `field`, the field it fills;
// returns the chosen folder, or an empty string.
QByteArray ChooseFolder(widgets::Desktop& desktop, QWidget* owner,
                        const widgets::FolderEdit& field);

// Puts a folder chosen in the dialog into `field`: the path, then the path with a separator.
void SetFolderField(widgets::FolderEdit& field, const QByteArray& path);

// Lists the files of the folder `field` names in `list`; when it names no folder, `list` is
// emptied but keeps its own folder.
void ListFolderFiles(const widgets::FolderEdit& field, widgets::FileListBox& list);

}  // namespace lineshift::selection
