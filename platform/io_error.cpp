/*
 * Maps system errors onto the table's codes and codes onto message text: IoErrorCodeFor finds the
 * parent folder of a failed path, IoErrorCode picks a code from errno and whether that parent
 * exists, and IoError keeps the code with IoErrorMessage's text as what().
 */
#include "platform/io_error.h"

#include <cerrno>

#include "platform/names.h"

namespace lineshift::platform {

IoError::IoError(int code) : std::runtime_error(IoErrorMessage(code).toStdString()), m_code(code) {}

QString IoErrorMessage(int code) {
    switch (code) {
        case 2:
            return QString::fromUtf8("没有找到文件");
        case 3:
            return QString::fromUtf8("无效文件名");
        case 4:
            return QString::fromUtf8("打开许多文件");
        case 5:
            return QString::fromUtf8("文件拒绝存取");
        case 100:
            return QString::fromUtf8("读文件在结尾之外");
        case 101:
            return QString::fromUtf8("磁盘已满");
        case 106:
            return QString::fromUtf8("输入数字无效");
        default:
            // Any other code, such as an errno that IoErrorCode passed through unchanged, shows
            // its number in the text.
            return QString::fromUtf8("I/O 错误 %1").arg(code);
    }
}

int IoErrorCode(int errnoValue, bool parentExists) {
    switch (errnoValue) {
        case ENOENT:
            // ENOENT alone cannot say which part is missing: for "a/b.txt", an existing folder "a"
            // gives 2, a missing one gives 3.
            return parentExists ? 2 : 3;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EACCES:
        case EPERM:
            return 5;
        case EMFILE:
        case ENFILE:
            return 4;
        case ENOSPC:
            return 101;
        default:
            return errnoValue;
    }
}

int IoErrorCodeFor(const QByteArray& path, int errnoValue) {
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
    // Trailing slashes are dropped first, so "a/b/" gets parent "a"; no slash means ".", and a
    // slash at index 0 means "/".
    const qsizetype slash = trimmed.lastIndexOf('/');
    const QByteArray parent = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : trimmed.left(slash);
    return IoErrorCode(errnoValue, IsFolder(parent));
}

}  // namespace lineshift::platform
