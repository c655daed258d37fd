#include "widgets/desktop.h"

#include <utility>

#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

namespace lineshift::widgets {
namespace {

class ErrorBox : public QMessageBox {
public:
    ErrorBox(QWidget* owner, const QString& title, const QString& message, const QString& okText)
        : QMessageBox(QMessageBox::Critical, title, message, QMessageBox::Ok, owner) {
        setTextFormat(Qt::PlainText);
        if (!okText.isEmpty()) button(QMessageBox::Ok)->setText(okText);
        setWindowModality(Qt::ApplicationModal);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // fixes the box's size
        const QWidget* owner = parentWidget();
        if (owner && owner->isVisible()) return;  // Qt centres it over the owner
        const QScreen* s = owner ? owner->screen() : screen();
        if (s) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
};

}  // namespace

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* owner, const QString& title,
                                          const QString& message, const QString& okText) {
    return std::make_unique<ErrorBox>(owner, title, message, okText);
}

void QtDesktop::ShowError(QWidget* owner, const QString& title, const QString& message) {
    MakeErrorBox(owner, title, message, OkText())->exec();
}

QString QtDesktop::BrowseForFolder(QWidget* owner, const QString& title) {
    return QFileDialog::getExistingDirectory(owner, title, FolderDialogStart(),
                                             QFileDialog::ShowDirsOnly);
}

QtDesktop::QtDesktop(QString opener) : m_opener(std::move(opener)) {}

void QtDesktop::OpenUrl(const QString& address, OpenFailed failed) {
    // The opener may stay until the browser it started has ended, so it is waited for
    // without blocking: its end is told by the process's signals. A process still running
    // when the program ends is left running, browser and all.
    auto* process = new QProcess();
    const QString opener = m_opener;
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, opener, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         process->deleteLater();
                         if (failed) failed({opener, 0});
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, opener, failed](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && exitCode == 0) return;
                         // A crash has no exit status of its own: it counts as failure 1.
                         const int exitStatus = status == QProcess::NormalExit ? exitCode : 1;
                         if (failed) failed({opener, exitStatus});
                     });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(m_opener, {QUrl(address, QUrl::StrictMode).toString(QUrl::FullyEncoded)});
}

int QtDesktop::ShowModal(QDialog& dialog) {
    return dialog.exec();
}

}  // namespace lineshift::widgets
