#include "widgets/file_list_box.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "localization/shown_text.h"
#include "platform/folders.h"
#include "widgets/io_error.h"
#include "widgets/names.h"
#include "widgets/wildcard.h"

namespace lineshift::widgets {
namespace {

void EnterListedFolder(const QByteArray& folder) {
    if (const int error = platform::SetCurrentDir(folder.toStdString())) {
        ThrowIoError(folder, error);
    }
}

// A file name: its bytes, and the text they show, which the mask and the order go by.
struct Name {
    QByteArray bytes;
    QString shown;
};

// The regular, visible files of the current directory.
std::vector<Name> ReadFileNames() {
    std::vector<std::string> found;
    if (const int error = platform::ListVisibleFiles(found)) ThrowIoError(".", error);
    std::vector<Name> names;
    names.reserve(found.size());
    for (const std::string& name : found) {
        QByteArray bytes = QByteArray::fromStdString(name);
        QString shown = localization::ShownText(bytes);
        names.push_back({std::move(bytes), std::move(shown)});
    }
    return names;
}

// An absolute path with "." and ".." parts resolved and separators single, without a
// trailing separator except for the root.
QByteArray CleanPath(const QByteArray& path) {
    const QByteArray absolute =
        path.startsWith('/') ? path
                             : QByteArray::fromStdString(platform::CurrentFolder()) + '/' + path;
    QList<QByteArray> parts;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (!parts.isEmpty()) parts.removeLast();
        } else {
            parts.append(part);
        }
    }
    return '/' + parts.join('/');
}

}  // namespace

FileListBox::FileListBox(QString mask, QWidget* parent)
    : QListWidget(parent),
      m_directory(QByteArray::fromStdString(platform::CurrentFolder())),
      m_mask(std::move(mask)) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    try {
        Reread();
    } catch (const IoError&) {
        // A current directory that cannot be listed leaves the list empty.
    }
}

void FileListBox::SetMask(const QString& mask) {
    if (mask == m_mask) return;
    m_mask = mask;
    Reread();
}

QByteArray FileListBox::SelectedFileName() const {
    const QListWidgetItem* item = currentItem();
    if (!item || !item->isSelected()) return {};
    return (m_directory == "/" ? m_directory : m_directory + '/') + NameBytes(*item);
}

// Setting the folder from a text:
//  - an empty text, or the selected item's own path, changes nothing;
//  - the text splits into a folder part and a last part; a last part that names a folder and
//    holds no wildcard belongs to the folder part ("/a/b", "/a/b/" and "/a//b/" give /a/b);
//  - a last part with "*" or "?" becomes the mask, one naming an existing file too;
//  - the items are re-read when the folder or the mask changed;
//  - a folder that cannot be entered, or a last part that names nothing, throws IoError and
//    leaves the list, its folder and the current directory as they were.
void FileListBox::SetFolderText(const QByteArray& text) {
    if (text.isEmpty() || text == SelectedFileName()) return;

    const qsizetype slash = text.lastIndexOf('/');
    QByteArray folderPart = slash < 0 ? QByteArray(".") : text.left(slash + 1);
    QByteArray lastPart = text.mid(slash + 1);
    if (!lastPart.isEmpty() && !HasWildcard(lastPart) && platform::IsFolder(text.toStdString())) {
        folderPart = text;
        lastPart.clear();
    }
    folderPart = CleanPath(folderPart);

    QString mask = m_mask;
    if (HasWildcard(lastPart)) {
        mask = localization::ShownText(lastPart);
    } else if (!lastPart.isEmpty()) {
        const QByteArray full = folderPart + '/' + lastPart;
        if (const int error = platform::EntryError(full.toStdString())) ThrowIoError(full, error);
        mask = localization::ShownText(lastPart);
    }

    EnterListedFolder(folderPart);
    // The file system tells letter case apart, so folders are compared exactly.
    const bool changed = folderPart != m_directory || mask != m_mask;
    m_directory = folderPart;
    m_mask = mask;
    if (changed) Reread();
}

void FileListBox::Reread() {
    EnterListedFolder(m_directory);
    const std::vector<Name> all = ReadFileNames();
    std::vector<const Name*> items;
    for (const QString& pattern : m_mask.split(u';')) {
        if (pattern.isEmpty()) continue;
        for (const Name& name : all) {
            if (WildcardMatch(pattern, name.shown)) items.push_back(&name);
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Name* a, const Name* b) {
        return a->shown.compare(b->shown, Qt::CaseInsensitive) < 0;
    });
    clear();
    for (const Name* name : items) addItem(NameItem(name->bytes));
}

}  // namespace lineshift::widgets
