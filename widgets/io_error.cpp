#include "widgets/io_error.h"

#include "platform/folders.h"

namespace lineshift::widgets {

IoError::IoError(int code) : std::runtime_error(IoErrorMessage(code).toStdString()) {}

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
            return QString::fromUtf8("I/O 错误 %1").arg(code);
    }
}

void ThrowIoError(const QByteArray& path, int errnoValue) {
    throw IoError(platform::IoErrorCodeFor(path.toStdString(), errnoValue));
}

}  // namespace lineshift::widgets
