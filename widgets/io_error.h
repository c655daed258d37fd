#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QString>

namespace lineshift::widgets {

// The input/output error of the file list: its message depends on the error code, a
// platform::IoErrorCode or a system error number without a code. It also keeps the system's
// error number (errno) behind it, 0 when there is none.
class IoError : public std::runtime_error {
public:
    explicit IoError(int code, int errorNumber = 0);

    int Code() const { return m_code; }
    int ErrorNumber() const { return m_errorNumber; }

private:
    int m_code;
    int m_errorNumber;
};

// The built-in message for an error code: the codes listed in localization/messages.cpp, or
// "I/O 错误 <code>".
QString IoErrorMessage(int code);

// Throws the IoError for an operation on `path` that failed with `errnoValue`.
[[noreturn]] void ThrowIoError(const QByteArray& path, int errnoValue);

}  // namespace lineshift::widgets
