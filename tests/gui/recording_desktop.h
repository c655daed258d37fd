#pragma once

#include <QDialog>
#include <QStringList>

#include "widgets/desktop.h"

namespace lineshift::test {

// Records what the windows would show and answers the folder dialog from a script.
class RecordingDesktop : public widgets::Desktop {
public:
    struct Report {
        QString title;
        QString message;
    };
    QList<Report> errors;
    QStringList folderAnswers;  // answers of the folder dialog, first one first
    QStringList folderTitles;
    QStringList openedUrls;
    QStringList shownDialogs;  // window titles of the dialogs shown modally

    void ShowError(QWidget*, const QString& title, const QString& message) override {
        errors.append({title, message});
    }
    QString BrowseForFolder(QWidget*, const QString& title) override {
        folderTitles.append(title);
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    void OpenUrl(const QString& address) override { openedUrls.append(address); }
    int ShowModal(QDialog& dialog) override {
        shownDialogs.append(dialog.windowTitle());
        return QDialog::Accepted;
    }
};

}  // namespace lineshift::test
