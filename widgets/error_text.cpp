#include "widgets/error_text.h"

#include "widgets/desktop.h"
#include "widgets/names.h"

namespace lineshift::widgets {

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void ReportError(Desktop& desktop, QWidget* owner, const QString& title,
                 const std::exception& error) {
    desktop.ShowError(owner, title, ErrorReportText(ShownText(error.what())));
}

}  // namespace lineshift::widgets
