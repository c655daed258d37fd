#pragma once

#include <QComboBox>
#include <QString>

namespace lineshift::widgets {

class FileListBox;

// A drop-down list of file filters that drives a FileListBox's mask. Its filter string is a
// sequence of "description|patterns" pairs, all separated by "|".
class FilterComboBox : public QComboBox {
public:
    FilterComboBox(FileListBox& fileList, QString filter, QWidget* parent = nullptr);

    const QString& Filter() const { return m_filter; }
    // The patterns of the selected entry, or "*.*" when there is no entry.
    QString Mask() const;

    // Replaces the filter string when it differs from the current one ignoring letter case:
    // the entries are rebuilt, the first one is selected and its patterns go to the list.
    void SetFilter(const QString& filter);

    // Applies the selected entry's patterns to the list (when the user chooses an entry).
    void ApplySelectedMask();

    // True when the box shows only part of the selected entry's text.
    bool TextIsCut() const;

protected:
    // A text cut short shows itself whole as the tooltip, as the file lists' names do.
    bool event(QEvent* event) override;

private:
    void Rebuild();

    FileListBox& m_fileList;
    QString m_filter;
};

}  // namespace lineshift::widgets
