#pragma once

#include <QByteArray>
#include <QListWidget>
#include <QString>

namespace lineshift::widgets {

// A list of the files in one folder that match a mask of ";"-separated wildcard patterns.
// Only regular files are listed, no folders, hidden files (names starting with "."),
// sockets, devices or pipes; a name that matches two patterns stands twice. Items are
// sorted by name, ignoring letter case. Selection is extended. Each item keeps its name's
// bytes (NameBytes) and shows them through localization::ShownText; folders are bytes too.
class FileListBox : public QListWidget {
public:
    // Starts in the current directory with `mask`, listing what it finds there.
    FileListBox(QString mask, QWidget* parent = nullptr);

    // The folder: a full path without trailing separator, except for the root "/".
    const QByteArray& Directory() const { return m_directory; }
    const QString& Mask() const { return m_mask; }

    // Sets the mask and re-reads the items when it differs from the current one.
    void SetMask(const QString& mask);

    // Points the list at a folder text (see the .cpp for the rules). Throws IoError when the
    // folder cannot be entered or the last part names nothing; the list is then unchanged.
    void SetFolderText(const QByteArray& text);

    // Reads the items again. Makes the folder the current directory first; when that fails
    // it throws IoError and keeps its items.
    void Reread();

    // The full path of the selected item, or an empty string.
    QByteArray SelectedFileName() const;

private:
    QByteArray m_directory;
    QString m_mask;
};

}  // namespace lineshift::widgets
