#pragma once

#include <exception>

#include <QString>

class QWidget;

namespace lineshift::localization {
class Messages;
}

namespace lineshift::widgets {
class Desktop;
}

namespace lineshift::app {

// The text of the error report for `error`, in the language of `messages`: the message (with
// a full stop appended when its last character's code is greater than that of "."), and,
// when the system gave a reason, the reason on a line of its own. Paths are shown with
// single separators.
QString ErrorReport(const localization::Messages& messages, const std::exception& error);

// Shows the error report for `error` over `owner`, with `title` as the box's title and the
// OK button of `messages`.
void ReportError(widgets::Desktop& desktop, QWidget* owner, const QString& title,
                 const localization::Messages& messages, const std::exception& error);

}  // namespace lineshift::app
