#pragma once

#include <QString>

namespace lineshift::widgets {

// The text of an error report: the message, with a full stop appended when its last
// character's code is greater than that of ".".
QString ErrorReportText(const QString& message);

}  // namespace lineshift::widgets
