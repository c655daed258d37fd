#pragma once

class QLabel;
class QListWidget;
class QTimer;

// The queue of files to convert, filled from the source list, and the panels that count both.
namespace lineshift::selection {

// Adds the entries of `from` (only its selected ones when `selectedOnly`) to the end of
// `queue`; the queue's entries keep the bytes of the names they were added from.
void AddNames(const QListWidget& from, QListWidget& queue, bool selectedOnly);

// Removes the selected entries of `queue`.
void RemoveSelected(QListWidget& queue);

// Removes every entry of `queue`.
void RemoveAll(QListWidget& queue);

// Sets "文件: <count>" when the count differs from the one shown; an unchanged count
// repaints nothing. Returns whether the panel changed.
bool ShowCount(QLabel& panel, int count);

// Starts `timer`, when it is not running, whenever `list`'s count may have changed.
void WakeOnCountChange(const QListWidget& list, QTimer& timer);

}  // namespace lineshift::selection
