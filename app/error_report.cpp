/*
 * Turns an exception into the text of an error box. ReportFor picks a localized message and a
 * system error number by the exception's type. ErrorReport formats that message and appends the
 * reason for the number on a line of its own. ConvertError kinds name their path, IoError supplies
 * its code and number, and a settings-write error in the built-in form is re-worded with its path
 * and a number found by probing access. Every other exception, and a ConvertError of kind Other,
 * shows its own what() text.
 */
#include "app/error_report.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "convert/errors.h"
#include "localization/messages.h"
#include "localization/shown_text.h"
#include "platform/ini_file.h"
#include "widgets/desktop.h"
#include "widgets/error_text.h"
#include "widgets/io_error.h"

namespace lineshift::app {
namespace {

using localization::Messages;

// errorNumber is an errno value, or 0 where no system reason is known.
struct Report {
    QString message;
    int errorNumber = 0;
};

// A failed settings write names only its file: the reason is found by asking whether the
// file's folder, and the file itself when it exists, may be written.
int SettingsWriteErrorNumber(const std::string& path) {
    // The folder keeps its trailing slash, so "/home/u/x.ini" is probed as "/home/u/". A path with
    // no slash is probed as ".".
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK) != 0) return errno;
    // The file is probed only when it exists: a missing file in a writable folder is not an error
    // here.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return errno;
    // Both checks passed, so the report carries no reason line.
    return 0;
}

Report ReportFor(const Messages& messages, const std::exception& error) {
    if (const auto* convert = dynamic_cast<const ConvertError*>(&error)) {
        const QByteArray path = QByteArray::fromStdString(convert->Path());
        switch (convert->ErrorKind()) {
            case ConvertError::Kind::CannotOpen:
                return {messages.WithPath(Messages::CannotOpenFile, path), convert->ErrorNumber()};
            case ConvertError::Kind::CannotCreate:
                return {messages.WithPath(Messages::CannotCreateFile, path),
                        convert->ErrorNumber()};
            case ConvertError::Kind::StreamWrite:
                // The file whose writing failed is named as the other messages name theirs.
                return {messages.WithPathAfter(Messages::StreamWriteError, path),
                        convert->ErrorNumber()};
            case ConvertError::Kind::OverwriteSource:
                return {messages.WithPath(Messages::CannotOverwriteSource, path),
                        convert->ErrorNumber()};
            case ConvertError::Kind::Other:
                // Kind Other falls through to the exception's own text below.
                break;
        }
    }
    if (const auto* io = dynamic_cast<const widgets::IoError*>(&error)) {
        return {messages.IoErrorText(io->Code()), io->ErrorNumber()};
    }
    if (dynamic_cast<const platform::IniWriteError*>(&error)) {
        // The message is the built-in text followed by the file's path.
        constexpr std::string_view kPrefix = "无法写到";
        const std::string_view what = error.what();
        // The path is cut after the prefix's byte count. A text without the prefix falls through
        // to the generic report.
        if (what.starts_with(kPrefix)) {
            const std::string path(what.substr(kPrefix.size()));
            return {
                messages.WithPath(Messages::CannotWriteSettings, QByteArray::fromStdString(path)),
                SettingsWriteErrorNumber(path)};
        }
    }
    // Unrecognised exceptions show their own text, with no system reason.
    return {localization::ShownText(error.what()), 0};
}

}  // namespace

QString ErrorReport(const Messages& messages, const std::exception& error) {
    const Report report = ReportFor(messages, error);
    QString text = widgets::ErrorReportText(report.message);
    const QString reason = messages.Reason(report.errorNumber);
    // With no reason the report is the message alone.
    if (!reason.isEmpty()) text += u'\n' + reason;
    return text;
}

void ReportError(widgets::Desktop& desktop, QWidget* owner, const QString& title,
                 const Messages& messages, const std::exception& error) {
    desktop.SetOkText(messages.Text(Messages::OkButton));
    desktop.ShowError(owner, title, ErrorReport(messages, error));
}

}  // namespace lineshift::app
