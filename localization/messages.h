#pragma once

#include <array>

#include <QByteArrayView>
#include <QString>

namespace lineshift::localization {

// The texts the window's message boxes show, each under its key in a language file's
// "Interface" section. They start as the built-in Chinese texts; a language file replaces
// them like the captions. "%s" in a text stands for a file's path, "%d" for a number.
class Messages {
public:
    enum Id {
        CannotOpenFile,
        CannotCreateFile,
        StreamWriteError,
        CannotOverwriteSource,
        CannotWriteSettings,
        FileNotFound,
        InvalidFileName,
        TooManyOpenFiles,
        FileAccessDenied,
        ReadBeyondEnd,
        DiskFull,
        InvalidNumericInput,
        IoErrorNumber,
        CannotOpenLink,
        OkButton,
        ReasonNoSuchFile,
        ReasonPermissionDenied,
        ReasonReadOnlyFileSystem,
        ReasonNoSpaceLeft,
        ReasonDiskQuotaExceeded,
        ReasonIsFolder,
        ReasonNameTooLong,
        ReasonInputOutput,
        ReasonErrorNumber,
        ReasonOpenerNotStarted,
        ReasonOpenerFailed,
        Count
    };

    Messages();

    static const char* Key(Id id);
    const QString& Text(Id id) const { return m_texts[id]; }
    void SetText(Id id, const QString& text) { m_texts[id] = text; }

    // The text of `id` with its first "%s" replaced by `path`, shown with single separators.
    QString WithPath(Id id, QByteArrayView path) const;
    // The text of `id` naming `path`: in place of its first "%s", else after a blank, as the
    // messages that name a file show it.
    QString WithPathAfter(Id id, QByteArrayView path) const;
    // The text of `id` with its first "%s" replaced by `text` as it is.
    QString WithText(Id id, const QString& text) const;
    // The text of `id` with its first "%d" replaced by `number`.
    QString WithNumber(Id id, int number) const;

    // The system's reason for the error number `errnoValue` (errno): the language's text for
    // a common cause, else the system's own text for the number (SystemReason); empty for 0.
    QString Reason(int errnoValue) const;
    // The system's own text for `errnoValue` (strerror, in the user's locale); the number in
    // ReasonErrorNumber when the system knows no such error.
    QString SystemReason(int errnoValue) const;

    // The message of the file list's input/output error `code`.
    QString IoErrorText(int code) const;

private:
    std::array<QString, Count> m_texts;
};

// A path as a message shows it: runs of "/" shown as one.
QString ShownPath(QByteArrayView path);

}  // namespace lineshift::localization
