/*
 * Converts between raw file-name bytes and the UTF-8 text shown in list widgets, and wraps stat
 * and getcwd. NameItem stores the exact bytes under kBytesRole beside the shown text, so NameBytes
 * returns them even when the name is not valid UTF-8 and its shown form is lossy.
 */
#include "platform/names.h"

#include <cerrno>
#include <vector>

#include <QListWidgetItem>

#include <sys/stat.h>
#include <unistd.h>

namespace lineshift::platform {
namespace {

constexpr int kBytesRole = Qt::UserRole;

}  // namespace

QString ShownText(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);
}

QByteArray TextBytes(const QString& text) {
    return text.toUtf8();
}

QListWidgetItem* NameItem(const QByteArray& bytes) {
    auto* item = new QListWidgetItem(ShownText(bytes));
    item->setData(kBytesRole, bytes);
    return item;
}

QByteArray NameBytes(const QListWidgetItem& item) {
    return item.data(kBytesRole).toByteArray();
}

bool IsFolder(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray CurrentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE means the buffer was too small; any other failure gives ".".
        if (errno != ERANGE) return QByteArray(".");
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.data());
}

}  // namespace lineshift::platform
