#pragma once

#include <utility>

#include <QFont>
#include <QRect>
#include <QWidget>

class QAbstractItemView;

namespace lineshift::widgets {

// Creates a control of type T inside `parent` with its name and bounds (relative to the
// parent's client area); further arguments go to T's constructor before the parent.
template <typename T, typename... Args>
T* Place(QWidget* parent, const char* name, QRect bounds, Args&&... args) {
    auto* control = new T(std::forward<Args>(args)..., parent);
    control->setObjectName(name);
    control->setGeometry(bounds);
    return control;
}

// The windows' font: 12 pixels high, face "宋体", falling back to an installed Song/Ming face
// that renders the Chinese captions.
QFont SongFont();

// Every label inside `window` shows its text as it is, never as mark-up.
void ShowPlainText(QWidget& window);

// A window title shown as it is: Qt reads "[*]" in a title as the place of a modification
// mark and drops it, so it is doubled on the way in and halved on the way out.
void SetPlainWindowTitle(QWidget& window, const QString& title);
QString PlainWindowTitle(const QWidget& window);

// Gives every row of `view` the height `height` in pixels. A row whose text does not fit
// shows its whole text as its tooltip.
void SetItemHeight(QAbstractItemView& view, int height);

// Return and Enter on a focused push button inside `window` click it, as Space does.
void ClickFocusedButtonOnReturn(QWidget& window);

// Draws the text of the disabled edit box `edit` in the colour of enabled text, so that it
// stays readable against the disabled field.
void KeepDisabledTextReadable(QWidget& edit);

}  // namespace lineshift::widgets
