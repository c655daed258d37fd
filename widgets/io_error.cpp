/*
 * Builds input/output errors whose message comes from the localized table for their code, first
 * turning a failed operation's path and errno into a platform code.
 */
#include "widgets/io_error.h"

#include "localization/messages.h"
#include "platform/folders.h"

namespace lineshift::widgets {

IoError::IoError(int code, int errorNumber)
    : std::runtime_error(IoErrorMessage(code).toStdString()),
      m_code(code),
      m_errorNumber(errorNumber) {}

QString IoErrorMessage(int code) {
    return localization::Messages().IoErrorText(code);
}

void ThrowIoError(const QByteArray& path, int errnoValue) {
    throw IoError(platform::IoErrorCodeFor(path.toStdString(), errnoValue), errnoValue);
}

}  // namespace lineshift::widgets
