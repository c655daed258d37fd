/*
 * Runs error boxes, the folder chooser, modal dialogs and the opening of addresses through Qt.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace lineshift::platform {

void QtDesktop::ShowError(QWidget* owner, const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, owner);
    // Application modality blocks every window, not just the owner, until the box closes.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString QtDesktop::BrowseForFolder(QWidget* owner, const QString& title) {
    // A cancelled dialog returns an empty string.
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
}

void QtDesktop::OpenUrl(const QString& address) {
    // StrictMode parses the address without correcting it.
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

int QtDesktop::ShowModal(QDialog& dialog) {
    return dialog.exec();
}

}  // namespace lineshift::platform
