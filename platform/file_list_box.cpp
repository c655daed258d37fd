#include "platform/file_list_box.h"

#include <algorithm>
#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io_error.h"
#include "platform/wildcard.h"

namespace lineshift::platform {
namespace {

void EnterFolder(const QString& folder) {
    if (::chdir(QFile::encodeName(folder).constData()) != 0) {
        throw IoError(IoErrorCodeFor(folder, errno));
    }
}

// The regular, visible files of the current directory.
QStringList ReadFileNames() {
    QStringList names;
    DIR* dir = ::opendir(".");
    if (!dir) throw IoError(IoErrorCodeFor(".", errno));
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            regular = ::stat(entry->d_name, &st) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

QString WithoutTrailingSeparators(QString path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

}  // namespace

FileListBox::FileListBox(const QString& mask, QWidget* parent)
    : QListWidget(parent), m_directory(QDir::currentPath()), m_mask(mask) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    try {
        Update();
    } catch (const IoError&) {
        // A current directory that cannot be listed leaves the list empty.
    }
}

void FileListBox::SetMask(const QString& mask) {
    if (mask == m_mask) return;
    m_mask = mask;
    Update();
}

QString FileListBox::SelectedFileName() const {
    const QListWidgetItem* item = currentItem();
    if (!item || !item->isSelected()) return QString();
    return (m_directory == "/" ? m_directory : m_directory + '/') + item->text();
}

// Setting the folder from a text:
//  - an empty text, or the selected item's own path, changes nothing;
//  - the text splits into a folder part and a last part; a last part that names a folder and
//    holds no wildcard belongs to the folder part ("/a/b", "/a/b/" and "/a//b/" give /a/b);
//  - a last part with "*" or "?" becomes the mask, one naming an existing file too;
//  - the items are re-read when the folder or the mask changed;
//  - a folder that cannot be entered, or a last part that names nothing, throws IoError and
//    leaves the list, its folder and the current directory as they were.
void FileListBox::SetFolderText(const QString& text) {
    if (text.isEmpty() || text == SelectedFileName()) return;

    const qsizetype slash = text.lastIndexOf('/');
    QString folderPart = slash < 0 ? QString(".") : text.left(slash + 1);
    QString lastPart = text.mid(slash + 1);
    if (!lastPart.isEmpty() && !HasWildcard(lastPart) && QFileInfo(text).isDir()) {
        folderPart = text;
        lastPart.clear();
    }
    folderPart =
        QDir::cleanPath(QDir::current().absoluteFilePath(WithoutTrailingSeparators(folderPart)));

    QString mask = m_mask;
    if (HasWildcard(lastPart)) {
        mask = lastPart;
    } else if (!lastPart.isEmpty()) {
        struct stat st {};
        const QString full = folderPart + '/' + lastPart;
        if (::stat(QFile::encodeName(full).constData(), &st) != 0) {
            throw IoError(IoErrorCodeFor(full, errno));
        }
        mask = lastPart;
    }

    EnterFolder(folderPart);
    // The file system tells letter case apart, so folders are compared exactly.
    const bool changed = folderPart != m_directory || mask != m_mask;
    m_directory = folderPart;
    m_mask = mask;
    if (changed) Update();
}

void FileListBox::Update() {
    EnterFolder(m_directory);
    const QStringList all = ReadFileNames();
    QStringList items;
    for (const QString& pattern : m_mask.split(';')) {
        if (pattern.isEmpty()) continue;
        for (const QString& name : all) {
            if (WildcardMatch(pattern, name)) items << name;
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    clear();
    addItems(items);
}

}  // namespace lineshift::platform
