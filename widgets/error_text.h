#pragma once

#include <exception>

#include <QString>

class QWidget;

namespace lineshift::widgets {

class Desktop;

// The text of an error report: the message, with a full stop appended when its last
// character's code is greater than that of ".".
QString ErrorReportText(const QString& message);

// Shows `error` in the error report over `owner`, with `title` as the box's title.
void ReportError(Desktop& desktop, QWidget* owner, const QString& title,
                 const std::exception& error);

}  // namespace lineshift::widgets
