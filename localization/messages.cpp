/*
 * Holds the texts of the program's messages and failure reasons, indexed by Messages::Id, starting
 * from built-in texts that a language file can replace. Callers take a text as it stands or have
 * one mark in it filled: "%s" with a path or other text, "%d" with a number. Reason maps an errno
 * value to a reason text, falling back to the system's own text or to a numbered one, and
 * IoErrorText does the same for the platform's I/O error codes. ShownPath prepares a path for
 * showing, collapsing repeated slashes.
 */
#include "localization/messages.h"

#include <cerrno>
#include <cstring>

#include "localization/shown_text.h"
#include "platform/folders.h"

namespace lineshift::localization {
namespace {

// A message's key in the language file and the text used until a file replaces it; kEntries is
// sized Count, so an extra entry does not compile.
struct Entry {
    const char* key;
    const char* builtIn;
};

// In the order of Messages::Id.
constexpr Entry kEntries[Messages::Count] = {
    {"Messages->CannotOpenFile", "不能打开文件 %s"},
    {"Messages->CannotCreateFile", "不能创建文件 %s"},
    {"Messages->StreamWriteError", "数据流写入错误"},
    {"Messages->CannotOverwriteSource", "不能覆盖源文件 %s"},
    {"Messages->CannotWriteSettings", "无法写到%s"},
    {"Messages->FileNotFound", "没有找到文件"},
    {"Messages->InvalidFileName", "无效文件名"},
    {"Messages->TooManyOpenFiles", "打开许多文件"},
    {"Messages->FileAccessDenied", "文件拒绝存取"},
    {"Messages->ReadBeyondEnd", "读文件在结尾之外"},
    {"Messages->DiskFull", "磁盘已满"},
    {"Messages->InvalidNumericInput", "输入数字无效"},
    {"Messages->IoError", "I/O 错误 %d"},
    {"Messages->CannotOpenLink", "不能打开 %s"},
    {"MessageBox->OKButton->Caption", "确定"},
    {"Reasons->NoSuchFile", "没有那个文件或目录"},
    {"Reasons->PermissionDenied", "权限不够"},
    {"Reasons->ReadOnlyFileSystem", "只读文件系统"},
    {"Reasons->NoSpaceLeft", "设备上没有空间"},
    {"Reasons->DiskQuotaExceeded", "超出磁盘限额"},
    {"Reasons->IsFolder", "是一个目录"},
    {"Reasons->NameTooLong", "文件名过长"},
    {"Reasons->InputOutput", "输入/输出错误"},
    {"Reasons->ErrorNumber", "系统错误 %d"},
    {"Reasons->OpenerNotStarted", "无法启动 %s"},
    {"Reasons->OpenerFailed", "%s 以状态 %d 退出"},
};

// Only the first occurrence is replaced, and a text without the mark comes back as it was: "I/O
// error %d" with 5 gives "I/O error 5".
QString ReplaceFirst(QString text, QLatin1StringView mark, const QString& value) {
    const qsizetype at = text.indexOf(mark);
    if (at >= 0) text.replace(at, mark.size(), value);
    return text;
}

}  // namespace

Messages::Messages() {
    // Every id starts from its built-in text, so Text works before, and without, any language
    // file.
    for (int id = 0; id < Count; ++id) m_texts[id] = QString::fromUtf8(kEntries[id].builtIn);
}

// The id must lie in 0 to Count - 1; nothing here checks it.
const char* Messages::Key(Id id) {
    return kEntries[id].key;
}

QString Messages::WithPath(Id id, QByteArrayView path) const {
    return ReplaceFirst(Text(id), QLatin1StringView("%s"), ShownPath(path));
}

QString Messages::WithText(Id id, const QString& text) const {
    return ReplaceFirst(Text(id), QLatin1StringView("%s"), text);
}

QString Messages::WithNumber(Id id, int number) const {
    return ReplaceFirst(Text(id), QLatin1StringView("%d"), QString::number(number));
}

// Zero means no failure and gives an empty text. EACCES and EPERM share one text, and any value
// not listed falls through to the system's text.
QString Messages::Reason(int errnoValue) const {
    switch (errnoValue) {
        case 0:
            return {};
        case ENOENT:
            return Text(ReasonNoSuchFile);
        case EACCES:
        case EPERM:
            return Text(ReasonPermissionDenied);
        case EROFS:
            return Text(ReasonReadOnlyFileSystem);
        case ENOSPC:
            return Text(ReasonNoSpaceLeft);
        case EDQUOT:
            return Text(ReasonDiskQuotaExceeded);
        case EISDIR:
            return Text(ReasonIsFolder);
        case ENAMETOOLONG:
            return Text(ReasonNameTooLong);
        case EIO:
            return Text(ReasonInputOutput);
        default:
            return SystemReason(errnoValue);
    }
}

QString Messages::SystemReason(int errnoValue) const {
    // Only a number the system has a name for has a text of its own; for any other the
    // system's text would be a number too.
    if (::strerrorname_np(errnoValue) == nullptr) {
        return WithNumber(ReasonErrorNumber, errnoValue);
    }
    // The GNU strerror_r returns the text, which may lie outside buffer, so the returned pointer
    // is read rather than buffer.
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(errnoValue, buffer, sizeof buffer));
}

QString Messages::WithPathAfter(Id id, QByteArrayView path) const {
    // A translated text may drop the "%s" mark; the path is then put after the text, separated by
    // one space, so it is never lost.
    if (Text(id).contains(QLatin1StringView("%s"))) return WithPath(id, path);
    return Text(id) + u' ' + ShownPath(path);
}

QString Messages::IoErrorText(int code) const {
    using platform::IoErrorCode;
    switch (static_cast<IoErrorCode>(code)) {
        case IoErrorCode::FileNotFound:
            return Text(FileNotFound);
        case IoErrorCode::PathNotFound:
            // A missing path is reported with the invalid-name text.
            return Text(InvalidFileName);
        case IoErrorCode::TooManyOpenFiles:
            return Text(TooManyOpenFiles);
        case IoErrorCode::AccessDenied:
            return Text(FileAccessDenied);
        case IoErrorCode::ReadBeyondEnd:
            return Text(ReadBeyondEnd);
        case IoErrorCode::DiskFull:
            return Text(DiskFull);
        case IoErrorCode::InvalidNumericInput:
            return Text(InvalidNumericInput);
        default:
            // Any other code, including one the enum does not name, is shown by its number.
            return WithNumber(IoErrorNumber, code);
    }
}

// Each run of slashes becomes one: "a//b///c" gives "a/b/c", and a leading "//" gives "/". Other
// bytes are kept in order.
QString ShownPath(QByteArrayView path) {
    QByteArray single;
    single.reserve(path.size());
    for (const char c : path) {
        if (c == '/' && single.endsWith('/')) continue;
        single.append(c);
    }
    return ShownText(single);
}

}  // namespace lineshift::localization
