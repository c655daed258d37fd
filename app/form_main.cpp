/*
 * The main window's construction, start-up and the plumbing that runs each handler with its
 * exceptions shown as error boxes. The constructor builds the controls and the menu, then connects
 * them. Start runs FormCreate with m_creating set, sizes and centres the window, and starts
 * Timer1. FormCreate finds the program folder, sets up the about box, reads the settings, applies
 * the language and fills the folder fields. The destructor runs FormDestroy, which writes the
 * settings.
 */
#include "app/form_main.h"

#include <exception>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "about/about_box.h"
#include "app/error_report.h"
#include "app/locations.h"
#include "app/program.h"
#include "build_info.h"
#include "localization/shown_text.h"
#include "platform/entries.h"
#include "platform/folders.h"
#include "platform/path.h"
#include "widgets/desktop.h"
#include "widgets/file_list_box.h"
#include "widgets/filter_combo_box.h"
#include "widgets/folder_edit.h"
#include "widgets/ui.h"

using namespace Qt::StringLiterals;

TFormMain::TFormMain(lineshift::widgets::Desktop& desktop, QByteArray programFile, QWidget* parent)
    : QMainWindow(parent), m_desktop(desktop), m_programFile(std::move(programFile)) {
    setObjectName("FormMain");
    setWindowTitle(QString::fromUtf8(lineshift::build::kCaption));
    setWindowIcon(QIcon(u":/lineshift.svg"_s));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(lineshift::widgets::SongFont());

    BuildControls();
    BuildMenu();
    // ConnectEvents comes last because it connects the control and menu pointers that the two
    // builders set.
    ConnectEvents();
    // Captions come from language files and folder names from the disk: never mark-up.
    lineshift::widgets::ShowPlainText(*this);
    lineshift::widgets::ClickFocusedButtonOnReturn(*this);
}

namespace {

// The program file's path as the system holds it, bytes and all.
QByteArray OwnProgramFile() {
    // The platform's own answer is preferred. When it is empty, Qt's path is converted to bytes
    // instead.
    const std::string path = lineshift::platform::ProgramFilePath();
    if (!path.empty()) return QByteArray::fromStdString(path);
    return lineshift::localization::TextBytes(QCoreApplication::applicationFilePath());
}

// The user's home folder with its trailing separator.
QByteArray HomeFolder() {
    return QByteArray::fromStdString(lineshift::platform::WithTrailingSeparator(
        QFile::encodeName(QDir::homePath()).toStdString()));
}

bool IsFolder(const QByteArray& text) {
    // An empty text is never taken for a folder, and the disk is not asked about it.
    return !text.isEmpty() && lineshift::platform::IsFolder(text.toStdString());
}

}  // namespace

TFormMain::~TFormMain() {
    // A failed settings write in FormDestroy is shown in an error box rather than thrown out of
    // the destructor.
    RunHandler(&TFormMain::FormDestroy);
}

void TFormMain::Start() {
    // While m_creating is set, change handlers raised inside FormCreate let their errors end it,
    // and RunHandler reports them once.
    m_creating = true;
    RunHandler(&TFormMain::FormCreate);
    m_creating = false;
    layout()->activate();  // fixes the window's size around the client area and the menu bar
    const QRect desk = screen()->availableGeometry();
    // The window is centred on its frame size, title bar included. On a 1920 by 1040 desk at the
    // origin, a 600 by 400 frame moves to (659, 319), because QRect's centre is (959, 519).
    move(desk.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    // The timer starts only after creation has finished, so Timer1Timer never runs on a half-built
    // window.
    Timer1->start();
}

void TFormMain::RunHandler(void (TFormMain::*handler)()) {
    RunReporting([this, handler] { (this->*handler)(); });
}

void TFormMain::RunChangeHandler(const std::function<void()>& handler) {
    if (m_creating) {
        handler();  // the error ends FormCreate
    } else {
        RunReporting(handler);
    }
}

void TFormMain::RunReporting(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        // Only std::exception is caught here. The box is titled with ApplicationTitle and worded
        // in the current MessageTexts.
        lineshift::app::ReportError(m_desktop, this, ApplicationTitle, MessageTexts, e);
    }
}

void TFormMain::FormCreate() {
    // The title is taken first, so errors raised later in FormCreate already have one.
    ApplicationTitle = windowTitle();
    if (m_programFile.isEmpty()) m_programFile = OwnProgramFile();
    // The folder keeps its trailing slash. A path with no slash gives lastIndexOf -1 and so an
    // empty folder.
    ProgramFolder = m_programFile.left(m_programFile.lastIndexOf('/') + 1);
    AboutBox = std::make_unique<TAboutBox>(m_desktop);
    AboutBox->MessageTexts = &MessageTexts;
    AboutBox->ErrorTitle = ApplicationTitle;
    // An empty site text means the build names no web page.
    if (AboutBox->LabelSite->text().isEmpty()) {
        // The build names no web page: the link opens the README instead.
        AboutBox->LocalLink =
            QUrl::fromLocalFile(
                QString::fromStdString(lineshift::app::ReadmeFile(m_programFile.toStdString())))
                .toString();
        AboutBox->LabelSite->setText(AboutBox->LocalLink);
    }
    ReadSettings();
    ApplyLanguage(LanguageName);
    if (lineshift::app::RunsPortable(m_programFile.toStdString())) {
        // A program kept in its own folder works there: both fields show that folder.
        FileListBoxSource->SetFolderText(EditSourceFolder->Bytes());
        EditSourceFolder->SetBytes(ProgramFolder);
        EditResultFolder->SetBytes(ProgramFolder);
        return;
    }
    // An installed program's folder is nobody's working folder: each stored folder that still
    // exists stays, and one that does not becomes the user's home folder.
    const QByteArray home = HomeFolder();
    // Each field falls back to the home folder on its own, so a stored result folder that still
    // exists is kept even when the source folder is not.
    if (!IsFolder(EditSourceFolder->Bytes())) EditSourceFolder->SetBytes(home);
    FileListBoxSource->SetFolderText(EditSourceFolder->Bytes());
    if (!IsFolder(EditResultFolder->Bytes())) EditResultFolder->SetBytes(home);
}

void TFormMain::FormDestroy() {
    WriteSettings();
}

void TFormMain::MExitClick() {
    close();
}

// The language is applied each time, so captions changed since the last showing are current.
void TFormMain::MAboutClick() {
    ApplyLanguage(LanguageName);
    m_desktop.ShowModal(*AboutBox);
}

void TFormMain::ConnectEvents() {
    auto on = [this](auto* sender, auto signal, void (TFormMain::*handler)()) {
        // Every signal is routed through RunHandler. Signal arguments, such as the clicked item,
        // are dropped, and the handlers read the controls themselves.
        connect(sender, signal, this, [this, handler] { RunHandler(handler); });
    };
    on(MExit, &QAction::triggered, &TFormMain::MExitClick);
    on(MLangEnglish, &QAction::triggered, &TFormMain::MLangEnglishClick);
    on(MLangRussian, &QAction::triggered, &TFormMain::MLangRussianClick);
    on(MAbout, &QAction::triggered, &TFormMain::MAboutClick);
    on(ButtonSourceFolder, &QPushButton::clicked, &TFormMain::ButtonSourceFolderClick);
    on(ButtonResultFolder, &QPushButton::clicked, &TFormMain::ButtonResultFolderClick);
    on(ButtonAdd, &QPushButton::clicked, &TFormMain::ButtonAddClick);
    on(ButtonAddAll, &QPushButton::clicked, &TFormMain::ButtonAddAllClick);
    on(ButtonRemove, &QPushButton::clicked, &TFormMain::ButtonRemoveClick);
    on(ButtonRemoveAll, &QPushButton::clicked, &TFormMain::ButtonRemoveAllClick);
    on(ButtonConvert, &QPushButton::clicked, &TFormMain::ButtonConvertClick);
    on(FileListBoxSource, &QListWidget::itemClicked, &TFormMain::FileListBoxSourceClick);
    on(FileListBoxSource, &QListWidget::itemDoubleClicked, &TFormMain::FileListBoxSourceDblClick);
    on(ListBoxConvert, &QListWidget::itemDoubleClicked, &TFormMain::ListBoxConvertDblClick);
    on(Timer1, &QTimer::timeout, &TFormMain::Timer1Timer);
    on(FilterComboBox1, &QComboBox::activated, &TFormMain::ApplyChosenFilter);
    WatchCounts();
    // Source folder edits go through RunChangeHandler, so an error raised while FormCreate sets
    // the field ends FormCreate instead of being reported in the middle of it.
    EditSourceFolder->SetOnChange(
        [this] { RunChangeHandler([this] { EditSourceFolderChange(); }); });
}
