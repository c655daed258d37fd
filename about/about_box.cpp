/*
 * A fixed-size dialog that shows the product's icon, title, credits, author, email, site link and
 * licence on a raised panel. It also makes the site label act as a link that reacts to hovering
 * and clicking. The dialog filters the mouse events of the panel and of the site label. Moving
 * over the label turns it red with a pointing cursor, and moving over the bare panel turns it blue
 * again. A press hands the label's text to the Desktop's opener when it passes the checks, and
 * otherwise reports it in an error box. LocalLink, MessageTexts and ErrorTitle are read only at
 * press time, so they may be set any time before then.
 */
#include "about/about_box.h"

#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "build_info.h"
#include "localization/messages.h"
#include "widgets/desktop.h"
#include "widgets/error_text.h"
#include "widgets/ui.h"

using namespace Qt::StringLiterals;

namespace {

using lineshift::widgets::Place;

// The colour goes into the WindowText role of a copy of the label's palette. Bold and underline
// are set on a copy of its font, so the size and family stay as they were.
void Style(QLabel* label, const QColor& color, bool bold, bool underline = false) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(bold);
    font.setUnderline(underline);
    label->setFont(font);
}

}  // namespace

TAboutBox::TAboutBox(lineshift::widgets::Desktop& desktop, QWidget* parent)
    : QDialog(parent), m_desktop(desktop) {
    setObjectName("AboutBox");
    setWindowTitle(QString::fromUtf8("关于程序"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(lineshift::widgets::SongFont());
    setFixedSize(328, 161);

    Panel1 = Place<QFrame>(this, "Panel1", {8, 8, 313, 145});
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setMouseTracking(true);
    // Mouse tracking sends MouseMove to the panel without a button held, and the filter uses those
    // moves to reset the link's colour once the pointer leaves it.
    Panel1->installEventFilter(this);

    ProgramIcon = Place<QLabel>(Panel1, "ProgramIcon", {8, 8, 32, 32});
    ProgramIcon->setPixmap(QIcon(u":/lineshift.svg"_s).pixmap(32, 32));
    ProgramIcon->setScaledContents(true);

    using namespace lineshift::build;
    LabelTitle =
        Place<QLabel>(Panel1, "LabelTitle", {48, 8, 205, 13},
                      QString::fromUtf8(kProductName) + u' ' + QString::fromUtf8(kVersion));
    // The title takes the dialog's active Highlight colour, so it follows the palette in use
    // rather than a fixed value.
    Style(LabelTitle, palette().color(QPalette::Active, QPalette::Highlight), true);
    LabelAbout = Place<QLabel>(Panel1, "LabelAbout", {48, 24, 143, 13}, QString::fromUtf8(kCredit));
    Style(LabelAbout, QColor(0x80, 0, 0), false);
    LabelAuthor = Place<QLabel>(Panel1, "LabelAuthor", {8, 48, 93, 13}, QString::fromUtf8(kAuthor));
    Style(LabelAuthor, QColor(0, 0, 0x80), true);
    LabelEmail = Place<QLabel>(Panel1, "LabelEmail", {8, 64, 146, 13}, QString::fromUtf8(kEmail));
    Style(LabelEmail, QColor(0, 0x80, 0x80), true);
    LabelEmail->setWordWrap(true);
    LabelSite = Place<QLabel>(Panel1, "LabelSite", {8, 80, 293, 13}, QString::fromUtf8(kSite));
    Style(LabelSite, Qt::blue, false, true);
    // At the windows' 12-pixel font the underline falls below the 13-pixel label. One pixel
    // smaller, set at the label's top, the link keeps its underline on the label's last row.
    QFont siteFont = LabelSite->font();
    siteFont.setPixelSize(11);
    LabelSite->setFont(siteFont);
    LabelSite->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelSite->setMouseTracking(true);
    // The site label's moves and presses are consumed in eventFilter, so the label itself never
    // handles them.
    LabelSite->installEventFilter(this);
    LabelLicense = Place<QLabel>(Panel1, "LabelLicense", {8, 96, 100, 13},
                                 u"License: "_s + QString::fromUtf8(kLicense));
    // Moving over the other pictures and labels must not reach the panel: the link stays red.
    for (QWidget* w : {static_cast<QWidget*>(ProgramIcon), static_cast<QWidget*>(LabelTitle),
                       static_cast<QWidget*>(LabelAbout), static_cast<QWidget*>(LabelAuthor),
                       static_cast<QWidget*>(LabelEmail), static_cast<QWidget*>(LabelLicense)}) {
        // Tracking is turned on so these children receive plain moves, which the attribute then
        // keeps from reaching Panel1.
        w->setAttribute(Qt::WA_NoMousePropagation);
        w->setMouseTracking(true);
    }

    OKButton = Place<QPushButton>(this, "OKButton", {119, 116, 74, 25}, QString::fromUtf8("确定"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Captions come from language files: never mark-up.
    lineshift::widgets::ShowPlainText(*this);
}

// Only WindowText changes, so the 11-pixel underlined font set in the constructor is kept.
void TAboutBox::SetSiteColor(const QColor& color) {
    QPalette palette = LabelSite->palette();
    palette.setColor(QPalette::WindowText, color);
    LabelSite->setPalette(palette);
}

void TAboutBox::Panel1MouseMove() {
    SetSiteColor(Qt::blue);
}

void TAboutBox::LabelSiteMouseMove() {
    LabelSite->setCursor(Qt::PointingHandCursor);
    SetSiteColor(Qt::red);
}

void TAboutBox::LabelSiteMouseDown() {
    // The address is the label's visible text, so what is opened is exactly what the user sees.
    const QString address = LabelSite->text();
    // The box lives until the program ends, but the opener may end after it: its failure is
    // shown only while the box is there.
    const QPointer<TAboutBox> box(this);
    // The lambda holds its own copy of the address, so it never reads the label after the box is
    // gone.
    auto failed = [box, address](const lineshift::widgets::OpenFailure& failure) {
        if (box) box->ReportLinkFailure(address, failure);
    };
    // Only a web address, or the one local file named by LocalLink, is handed on.
    const bool handedOn =
        IsWebAddress(address) || (!LocalLink.isEmpty() && address == LocalLink &&
                                  QFileInfo(QUrl(address).toLocalFile()).isFile());
    if (handedOn) {
        m_desktop.OpenUrl(address, failed);
    } else {
        // A value-initialized failure marks an address that was never handed on, so the report
        // names only the address.
        ReportLinkFailure(address, {});
    }
}

void TAboutBox::ReportLinkFailure(const QString& address,
                                  const lineshift::widgets::OpenFailure& failure) {
    using lineshift::localization::Messages;
    // The built-in texts are built once, on the first failure reported while MessageTexts is null.
    static const Messages builtIn;
    const Messages& messages = MessageTexts ? *MessageTexts : builtIn;
    QString text =
        lineshift::widgets::ErrorReportText(messages.WithText(Messages::CannotOpenLink, address));
    if (!failure.opener.isEmpty()) {
        // A named opener with exit status 0 counts as not started. Any other status replaces "%d"
        // in the text; status 3 gives "3" there.
        const QString reason =
            failure.exitStatus == 0
                ? messages.WithText(Messages::ReasonOpenerNotStarted, failure.opener)
                : messages.WithText(Messages::ReasonOpenerFailed, failure.opener)
                      .replace(QLatin1StringView("%d"), QString::number(failure.exitStatus));
        text += u'\n' + reason;
    }
    // The OK caption is set before every box, so it follows the language of these messages.
    m_desktop.SetOkText(messages.Text(Messages::OkButton));
    m_desktop.ShowError(this, ErrorTitle, text);
}

bool TAboutBox::IsWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http"_L1 || scheme == "https"_L1) &&
           !url.host().isEmpty() && text.trimmed() == text && !text.contains(u' ');
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the label's own handling from seeing these events.
    if (watched == LabelSite && event->type() == QEvent::MouseMove) {
        LabelSiteMouseMove();
        return true;
    }
    if (watched == LabelSite && event->type() == QEvent::MouseButtonPress) {
        LabelSiteMouseDown();
        return true;
    }
    // Panel moves are not consumed and still reach QDialog's filter.
    if (watched == Panel1 && event->type() == QEvent::MouseMove) Panel1MouseMove();
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // Esc closes the box as its OK button does; Enter presses the default OK button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event) {
    // The box is re-centred on its screen's available area each time it shows. It uses rect(),
    // which lies at the origin, so the offset is the client area's half size and the title bar is
    // not counted.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
