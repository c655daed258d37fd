/*
 * Ends an error report's message with a full stop where it needs one.
 */
#include "widgets/error_text.h"

namespace lineshift::widgets {

QString ErrorReportText(const QString& message) {
    // For example, "Disk full" gains a full stop, while "Done!" ("!" is coded below ".") and
    // "Done." stay as they are.
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

}  // namespace lineshift::widgets
