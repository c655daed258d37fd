#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QString>

namespace lineshift::widgets {

// The input/output error of the file list: its message depends on the error code, one of
// platform::IoErrorCode's.
class IoError : public std::runtime_error {
public:
    explicit IoError(int code);
};

// The message for an error code: the codes listed in the .cpp, or "I/O 错误 <code>".
QString IoErrorMessage(int code);

// Throws the IoError for an operation on `path` that failed with `errnoValue`.
[[noreturn]] void ThrowIoError(const QByteArray& path, int errnoValue);

}  // namespace lineshift::widgets
