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
        QString okText;  // the box's button
    };
    QList<Report> errors;
    QStringList folderAnswers;  // answers of the folder dialog, first one first
    QStringList folderTitles;
    QStringList folderStarts;  // where each folder dialog opened
    QStringList openedUrls;
    bool urlsOpen = true;              // whether the system could open an address
    widgets::OpenFailure openFailure;  // why not, when it could not
    QStringList shownDialogs;          // window titles of the dialogs shown modally

    void ShowError(QWidget*, const QString& title, const QString& message) override {
        errors.append({title, message, OkText()});
    }
    QString BrowseForFolder(QWidget*, const QString& title) override {
        folderTitles.append(title);
        folderStarts.append(FolderDialogStart());
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    void OpenUrl(const QString& address, widgets::OpenFailed failed) override {
        openedUrls.append(address);
        if (!urlsOpen) failed(openFailure);
    }
    int ShowModal(QDialog& dialog) override {
        shownDialogs.append(dialog.windowTitle());
        return QDialog::Accepted;
    }
};

}  // namespace lineshift::test
