#pragma once

#include <QByteArray>
#include <QString>

// File names, folder texts, settings values and the texts of language files are bytes. They
// turn into screen text here and only here: shown through a lossy decoding, kept and used as
// the bytes they are.
namespace lineshift::localization {

// The bytes as the screen shows them: UTF-8, each byte that is not part of valid UTF-8
// shown as U+FFFD.
QString ShownText(QByteArrayView bytes);

// Text that exists only on screen or comes from Qt as text (the folder dialog's answer, a
// caption) as bytes: UTF-8.
QByteArray TextBytes(const QString& text);

}  // namespace lineshift::localization
