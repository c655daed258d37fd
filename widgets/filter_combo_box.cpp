/*
 * Turns a "description|patterns" filter string into combo entries, each holding its patterns as
 * item data, and hands the selected entry's patterns to the file list as its mask. SetFilter
 * rebuilds the entries and then applies the first one. Nothing in this file reacts to the user's
 * selection, so ApplySelectedMask must be called when another entry is picked.
 */
#include "widgets/filter_combo_box.h"

#include <utility>

#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>

#include "widgets/file_list_box.h"

using namespace Qt::StringLiterals;

namespace lineshift::widgets {

FilterComboBox::FilterComboBox(FileListBox& fileList, QString filter, QWidget* parent)
    : QComboBox(parent), m_fileList(fileList), m_filter(std::move(filter)) {
    setEditable(false);
    Rebuild();
}

QString FilterComboBox::Mask() const {
    // An empty filter, or one holding only a description, leaves no entry, so the list gets "*.*".
    return currentIndex() < 0 ? u"*.*"_s : currentData().toString();
}

void FilterComboBox::SetFilter(const QString& filter) {
    // Two filters that differ only in letter case count as the same, so the entries and the user's
    // choice stay.
    if (filter.compare(m_filter, Qt::CaseInsensitive) == 0) return;
    m_filter = filter;
    Rebuild();
    ApplySelectedMask();
}

void FilterComboBox::ApplySelectedMask() {
    m_fileList.SetMask(Mask());
}

bool FilterComboBox::TextIsCut() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Measures against the field the style draws the text in, not the whole box, which also holds
    // the arrow.
    return fontMetrics().horizontalAdvance(currentText()) > field.width();
}

bool FilterComboBox::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QComboBox::event(event);
    if (!TextIsCut()) {
        QToolTip::hideText();
        // Handled with nothing shown, which also clears any tooltip left over from a text that was
        // cut.
        event->ignore();
        return true;
    }
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), currentText(), this, rect());
    return true;
}

void FilterComboBox::Rebuild() {
    clear();
    const QStringList parts = m_filter.split(u'|');
    // A description at the end with no patterns after it is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) addItem(parts[i], parts[i + 1]);
    setCurrentIndex(count() > 0 ? 0 : -1);
}

}  // namespace lineshift::widgets
