/*
 * Ends a report with a period unless its last character's code is at most '.'.
 */
#include "platform/error_text.h"

namespace lineshift::platform {

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

}  // namespace lineshift::platform
