#pragma once

#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QString>

namespace lineshift::platform {

// The input/output error of the file list: its message depends on the error code.
class IoError : public std::runtime_error {
public:
    explicit IoError(int code);
    int code() const { return m_code; }

private:
    int m_code;
};

// The message for an error code: the codes of the table, or "I/O 错误 <code>".
QString IoErrorMessage(int code);

// Maps a system error (errno) met on `path` onto the codes of the table: a missing entry whose
// parent folder exists is 2, a missing or non-folder part of the path is 3, access denied 5,
// too many open files 4, a full disk 101; any other error keeps its own number.
int IoErrorCode(int errnoValue, bool parentExists);

// IoErrorCode for an operation on `path` that failed with `errnoValue`.
int IoErrorCodeFor(const QByteArray& path, int errnoValue);

}  // namespace lineshift::platform
