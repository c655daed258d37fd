#include "widgets/io_error.h"

#include "platform/folders.h"
#include "widgets/messages.h"

namespace lineshift::widgets {

IoError::IoError(int code, int errorNumber)
    : std::runtime_error(IoErrorMessage(code).toStdString()),
      m_code(code),
      m_errorNumber(errorNumber) {}

QString IoErrorMessage(int code) {
    return Messages().IoErrorText(code);
}

void ThrowIoError(const QByteArray& path, int errnoValue) {
    throw IoError(platform::IoErrorCodeFor(path.toStdString(), errnoValue), errnoValue);
}

}  // namespace lineshift::widgets
