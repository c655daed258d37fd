/*
 * Converts between bytes and screen text in both directions as UTF-8, through Qt's conversions.
 */
#include "localization/shown_text.h"

namespace lineshift::localization {

QString ShownText(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);
}

QByteArray TextBytes(const QString& text) {
    return text.toUtf8();
}

}  // namespace lineshift::localization
