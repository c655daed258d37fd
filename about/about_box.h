#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace lineshift::localization {
class Messages;
}

namespace lineshift::widgets {
class Desktop;
struct OpenFailure;
}  // namespace lineshift::widgets

// The about box: the product's credits and a link to its web page.
class TAboutBox : public QDialog {
public:
    // `desktop` opens the link; it must outlive the box.
    explicit TAboutBox(lineshift::widgets::Desktop& desktop, QWidget* parent = nullptr);

    // Handlers.
    void Panel1MouseMove();
    void LabelSiteMouseMove();
    void LabelSiteMouseDown();

    // Only web addresses, and the one local file named by LocalLink, are handed to the
    // system: the link's text comes from a language file, and must not be able to start a
    // program or open another local file.
    static bool IsWebAddress(const QString& text);

    // The local file the link may open (the README, when the build names no web page), as a
    // "file:" address; empty: none.
    QString LocalLink;
    // The texts of the error box shown when the link cannot be opened; the built-in ones when
    // null.
    const lineshift::localization::Messages* MessageTexts = nullptr;
    // The title of that error box: the application title.
    QString ErrorTitle;

    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* LabelAbout = nullptr;
    QLabel* LabelAuthor = nullptr;
    QLabel* LabelEmail = nullptr;
    QLabel* LabelSite = nullptr;
    QLabel* LabelLicense = nullptr;  // the licence, below the link; no language file changes it
    QPushButton* OKButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetSiteColor(const QColor& color);
    // Shows the error box for the link `address`, with the opener's failure as its reason
    // when one is known.
    void ReportLinkFailure(const QString& address, const lineshift::widgets::OpenFailure& failure);

    lineshift::widgets::Desktop& m_desktop;
};
