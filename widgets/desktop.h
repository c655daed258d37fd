#pragma once

#include <functional>
#include <memory>

#include <QString>

class QDialog;
class QMessageBox;
class QWidget;

namespace lineshift::widgets {

// Why the system's opener did not open an address.
struct OpenFailure {
    QString opener;      // the program that was asked; empty when none is known
    int exitStatus = 0;  // its exit status; 0 when it could not be started
};
using OpenFailed = std::function<void(const OpenFailure&)>;

// The dialogs and shell services the windows use. The program uses QtDesktop; tests put in
// a recorder so that nothing blocks.
class Desktop {
public:
    virtual ~Desktop() = default;

    // A modal error box with the error icon and an OK button, over the whole application.
    virtual void ShowError(QWidget* owner, const QString& title, const QString& message) = 0;
    // The folder dialog. Returns the chosen folder's path, or an empty string when cancelled.
    virtual QString BrowseForFolder(QWidget* owner, const QString& title) = 0;
    // Hands `address` to the system's default handler for it. `failed` is called when the
    // opener cannot be started (at once) or exits with a status other than 0 (when it ends).
    virtual void OpenUrl(const QString& address, OpenFailed failed) = 0;
    // Shows `dialog` modally and returns its result when it is closed.
    virtual int ShowModal(QDialog& dialog) = 0;

    // The text of the error box's OK button, in the window's language.
    void SetOkText(const QString& text) { m_okText = text; }
    const QString& OkText() const { return m_okText; }

    // The folder the next folder dialog opens at; empty: the dialog's own choice.
    void SetFolderDialogStart(const QString& folder) { m_folderDialogStart = folder; }
    const QString& FolderDialogStart() const { return m_folderDialogStart; }

private:
    QString m_okText = QString::fromUtf8("确定");
    QString m_folderDialogStart;
};

// The error report's box: plain text, centred over its owner when the owner is on screen and
// on the owner's screen otherwise (as during start-up, before the window is shown).
// Its button reads `okText`, or Qt's own text when that is empty.
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* owner, const QString& title,
                                          const QString& message, const QString& okText = {});

class QtDesktop : public Desktop {
public:
    // `opener` is the program that opens addresses: started with the address as its one
    // argument, it exits with 0 when it has handed the address on.
    explicit QtDesktop(QString opener = QStringLiteral("xdg-open"));

    void ShowError(QWidget* owner, const QString& title, const QString& message) override;
    QString BrowseForFolder(QWidget* owner, const QString& title) override;
    void OpenUrl(const QString& address, OpenFailed failed) override;
    int ShowModal(QDialog& dialog) override;

private:
    QString m_opener;
};

}  // namespace lineshift::widgets
