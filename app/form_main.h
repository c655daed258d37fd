#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QMainWindow>
#include <QString>

#include "convert/direction.h"
#include "localization/messages.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;
class TAboutBox;

namespace lineshift::widgets {
class Desktop;
class FolderEdit;
class FileListBox;
class FilterComboBox;
}  // namespace lineshift::widgets

// The main window. Its controls' names are fixed, since the language files address captions
// by them ("ButtonAdd->Caption"); handlers are named after control and event, and every one
// of them runs through RunHandler.
class TFormMain : public QMainWindow {
public:
    // `desktop` supplies the dialogs; it must outlive the window. `programFile` is the
    // program file's path as bytes (empty: this process's own), beside which the settings
    // and the language folder are kept.
    explicit TFormMain(lineshift::widgets::Desktop& desktop, QByteArray programFile = {},
                       QWidget* parent = nullptr);
    ~TFormMain() override;

    // Builds the window and runs FormCreate, reporting what it raises.
    void Start();

    // Runs a handler, catching what it raises and showing it in the error report.
    void RunHandler(void (TFormMain::*handler)());

    // Runs a change handler set off by another handler's text setting: it reports its own
    // error and lets the outer handler go on, except during FormCreate, which it ends.
    void RunChangeHandler(const std::function<void()>& handler);

    // Shows the folder dialog; returns the chosen folder, or an empty string.
    QByteArray BrowseForFolder();

    // Applies the language file of `name` to the captions of both windows.
    void ApplyLanguage(const QByteArray& name);

    // The settings file: the program file's path with its extension replaced by ".ini" when
    // the program runs portable, else the user's own (app/locations.h).
    QByteArray SettingsPath() const;

    // The direction the radio group has selected: item 0 is HTML to text, item 1 text to HTML.
    lineshift::Direction ChosenDirection() const;

    // Handlers. Their bodies are short calls into the subsystem that does the work:
    //  - app/form_main.cpp: FormCreate, FormDestroy, MExitClick, MAboutClick;
    //    app/conversion_controls.cpp: ButtonConvertClick;
    //  - app/selection_handlers.cpp (selection/): the folder buttons, EditSourceFolderChange,
    //    the filter choice, the list boxes' clicks, the add and remove buttons, Timer1Timer;
    //  - app/language_handlers.cpp (localization/): MLangEnglishClick, MLangRussianClick.
    void FormCreate();
    void FormDestroy();
    void MExitClick();
    void ButtonConvertClick();
    void ButtonSourceFolderClick();
    void ButtonResultFolderClick();
    void EditSourceFolderChange();
    void FileListBoxSourceClick();
    void FileListBoxSourceDblClick();
    void ButtonAddClick();
    void ButtonAddAllClick();
    void ButtonRemoveClick();
    void ButtonRemoveAllClick();
    void ListBoxConvertDblClick();
    void Timer1Timer();
    void MLangEnglishClick();
    void MLangRussianClick();
    void MAboutClick();

    // Controls.
    QStatusBar* StatusBar1 = nullptr;
    QGroupBox* GroupBoxFolders = nullptr;
    QLabel* LabelSourceFolder = nullptr;
    QLabel* LabelResultFolder = nullptr;
    lineshift::widgets::FolderEdit* EditSourceFolder = nullptr;
    QPushButton* ButtonSourceFolder = nullptr;
    lineshift::widgets::FolderEdit* EditResultFolder = nullptr;
    QPushButton* ButtonResultFolder = nullptr;
    QGroupBox* GroupBoxSourceFiles = nullptr;
    lineshift::widgets::FilterComboBox* FilterComboBox1 = nullptr;
    lineshift::widgets::FileListBox* FileListBoxSource = nullptr;
    QLabel* PanelFilesSourceCount = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* ButtonAdd = nullptr;
    QPushButton* ButtonAddAll = nullptr;
    QGroupBox* GroupBoxGallery = nullptr;
    QListWidget* ListBoxConvert = nullptr;
    QLabel* PanelFilesResultCount = nullptr;
    QPushButton* ButtonRemove = nullptr;
    QPushButton* ButtonRemoveAll = nullptr;
    QGroupBox* RadioGroupConvertOptions = nullptr;
    QRadioButton* RadioGroupConvertOptionsItems[2] = {nullptr, nullptr};
    QButtonGroup* RadioGroupButtons = nullptr;
    QPushButton* ButtonConvert = nullptr;
    QTimer* Timer1 = nullptr;

    // Menu.
    QMenu* MFile = nullptr;
    QAction* MExit = nullptr;
    QMenu* MSettings = nullptr;
    QMenu* MLanguage = nullptr;
    QAction* MLangEnglish = nullptr;
    QAction* MLangRussian = nullptr;
    // Checked: HTML to text gives the text a text browser shows, in UTF-8, as
    // `lineshift-cli --readable` does. Kept in the settings file beside the language.
    QAction* MReadable = nullptr;
    QMenu* MHelp = nullptr;
    QAction* MAbout = nullptr;

    std::unique_ptr<TAboutBox> AboutBox;

    // The interface language's name, as the settings file holds it.
    QByteArray LanguageName;

    // The texts of the message boxes, in the interface language.
    lineshift::localization::Messages MessageTexts;

protected:
    // While a run works, closing the window waits until it has finished.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void ConnectEvents();
    // Runs `handler`, showing what it raises in the error report.
    void RunReporting(const std::function<void()>& handler);
    // The user chose an entry of the filter combo box.
    void ApplyChosenFilter();
    // Restarts Timer1 whenever either list's count may have changed.
    void WatchCounts();
    // Reads the message boxes' texts from the language file of `name`.
    void ApplyMessageTexts(const QByteArray& name);
    void ReadSettings();
    void WriteSettings();

    lineshift::widgets::Desktop& m_desktop;
    QByteArray m_programFile;
    bool m_creating = false;
    bool m_running = false;         // a conversion run works
    bool m_closeAfterRun = false;   // the window was asked to close during the run
    bool m_readableStored = false;  // the settings file held the readable choice
};
