#include "widgets/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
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

bool QtDesktop::OpenUrl(const QString& address) {
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

int QtDesktop::ShowModal(QDialog& dialog) {
    return dialog.exec();
}

}  // namespace lineshift::widgets
