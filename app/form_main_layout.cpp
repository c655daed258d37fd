/*
 * Builds the main window's widgets and menu in code, each at fixed pixel bounds inside a client
 * area of fixed size. BuildControls creates the folder fields, the source list and its filter, the
 * queue list, the buttons, the direction choice, the progress and status bars and the count timer,
 * then chains the tab order. BuildMenu fills the menu bar. The pointers stored in the fields here
 * are what the caption, settings and selection handlers use later, so both builders must run
 * before those handlers.
 */
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include "app/form_main.h"
#include "convert/direction.h"
#include "widgets/file_list_box.h"
#include "widgets/filter_combo_box.h"
#include "widgets/folder_edit.h"
#include "widgets/ui.h"

using namespace Qt::StringLiterals;

namespace {

// The status bar below takes the bottom strip of this area: 358 + 19 = 377, the full client
// height, across all 474 pixels of its width.
constexpr int kClientWidth = 474;
constexpr int kClientHeight = 377;
// Given to both lists, so their rows have the same height.
constexpr int kItemHeight = 13;
// Pairs of a shown description and its ';'-separated masks, all joined by '|'; there are three
// pairs here.
constexpr const char* kSourceFilter =
    "HTML 文件 (*.htm, *.html, *.shtm, *.shtml)|*.htm;*.html;*.shtm;*.shtml|"
    "文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*";

using lineshift::widgets::Place;

// A sunken, centred label; the count panels of both lists are made with it.
QLabel* Panel(QWidget* parent, const char* name, QRect bounds) {
    auto* panel = Place<QLabel>(parent, name, bounds);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The file list starts with the sources of the first direction, HTML to text.
QString HtmlSourceMask() {
    return QString::fromLatin1(lineshift::SourceMask(lineshift::Direction::HtmlToText));
}

}  // namespace

void TFormMain::BuildControls() {
    // A fixed client size, together with the fixed size constraint on the window's layout, keeps
    // the window from being resized.
    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The status bar is placed in the client area like any other control, not installed as the
    // window's status bar.
    StatusBar1 = Place<QStatusBar>(client, "StatusBar1", {0, 358, 474, 19});
    StatusBar1->setSizeGripEnabled(false);

    GroupBoxFolders =
        Place<QGroupBox>(client, "GroupBoxFolders", {8, 8, 457, 73}, Text(" 文件夹: "));
    LabelSourceFolder =
        Place<QLabel>(GroupBoxFolders, "LabelSourceFolder", {8, 20, 69, 13}, Text("来源文件夹:"));
    LabelResultFolder =
        Place<QLabel>(GroupBoxFolders, "LabelResultFolder", {8, 44, 65, 13}, Text("目标文件夹:"));
    EditSourceFolder = Place<lineshift::widgets::FolderEdit>(GroupBoxFolders, "EditSourceFolder",
                                                             {80, 16, 305, 21});
    // The folder fields are disabled, so their text changes only through their Open buttons.
    EditSourceFolder->setEnabled(false);
    ButtonSourceFolder =
        Place<QPushButton>(GroupBoxFolders, "ButtonSourceFolder", {392, 16, 57, 21}, Text("打开"));
    EditResultFolder = Place<lineshift::widgets::FolderEdit>(GroupBoxFolders, "EditResultFolder",
                                                             {80, 40, 305, 21});
    EditResultFolder->setEnabled(false);
    lineshift::widgets::KeepDisabledTextReadable(*EditSourceFolder);
    lineshift::widgets::KeepDisabledTextReadable(*EditResultFolder);
    ButtonResultFolder =
        Place<QPushButton>(GroupBoxFolders, "ButtonResultFolder", {392, 40, 57, 21}, Text("打开"));

    GroupBoxSourceFiles =
        Place<QGroupBox>(client, "GroupBoxSourceFiles", {8, 88, 169, 241}, Text(" 源文件: "));
    // The list starts with the HTML mask, which matches the direction that is checked first below.
    FileListBoxSource = Place<lineshift::widgets::FileListBox>(
        GroupBoxSourceFiles, "FileListBoxSource", {8, 40, 153, 169}, HtmlSourceMask());
    // Takes the source list by reference, so the list must be built first; choosing a filter
    // applies its mask to that list.
    FilterComboBox1 = Place<lineshift::widgets::FilterComboBox>(
        GroupBoxSourceFiles, "FilterComboBox1", {8, 16, 153, 21}, *FileListBoxSource,
        Text(kSourceFilter));
    PanelFilesSourceCount = Panel(GroupBoxSourceFiles, "PanelFilesSourceCount", {8, 216, 153, 17});

    ProgressBar1 = Place<QProgressBar>(client, "ProgressBar1", {8, 336, 457, 16});
    // Counts from 0 to 100 and starts empty, with no text.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    ButtonAdd = Place<QPushButton>(client, "ButtonAdd", {184, 96, 105, 25}, Text("添加"));
    ButtonAddAll =
        Place<QPushButton>(client, "ButtonAddAll", {184, 128, 105, 25}, Text("添加所有"));

    GroupBoxGallery =
        Place<QGroupBox>(client, "GroupBoxGallery", {296, 88, 169, 241}, Text("转换的文件："));
    ListBoxConvert = Place<QListWidget>(GroupBoxGallery, "ListBoxConvert", {8, 16, 153, 193});
    // Extended selection lets the Remove button take several queued files at once.
    ListBoxConvert->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBoxConvert->setUniformItemSizes(true);
    lineshift::widgets::SetItemHeight(*FileListBoxSource, kItemHeight);
    lineshift::widgets::SetItemHeight(*ListBoxConvert, kItemHeight);
    PanelFilesResultCount = Panel(GroupBoxGallery, "PanelFilesResultCount", {8, 216, 153, 17});

    ButtonRemove = Place<QPushButton>(client, "ButtonRemove", {184, 168, 105, 25}, Text("移除"));
    ButtonRemoveAll =
        Place<QPushButton>(client, "ButtonRemoveAll", {184, 200, 105, 25}, Text("移除所有"));

    RadioGroupConvertOptions =
        Place<QGroupBox>(client, "RadioGroupConvertOptions", {184, 232, 105, 65}, Text(" 选项 "));
    // The button group makes the two choices exclusive and gives each one its index as its id.
    RadioGroupButtons = new QButtonGroup(RadioGroupConvertOptions);
    const char* const items[] = {"HTML -> Text", "Text -> HTML"};
    for (int i = 0; i < 2; ++i) {
        // Placed with an empty name and named afterwards by index: RadioGroupConvertOptionsItem0
        // at y 18, then RadioGroupConvertOptionsItem1 at y 39.
        RadioGroupConvertOptionsItems[i] = Place<QRadioButton>(
            RadioGroupConvertOptions, "", {8, 18 + 21 * i, 93, 17}, Text(items[i]));
        RadioGroupConvertOptionsItems[i]->setObjectName(u"RadioGroupConvertOptionsItem%1"_s.arg(i));
        RadioGroupButtons->addButton(RadioGroupConvertOptionsItems[i], i);
    }
    // HTML -> Text starts checked, in step with the source list's HTML mask.
    RadioGroupConvertOptionsItems[0]->setChecked(true);

    ButtonConvert = Place<QPushButton>(client, "ButtonConvert", {184, 304, 105, 25}, Text("转换"));

    // The timer is only set up here, not started; the count handlers wake it when a list changes
    // and stop it once both counts are shown.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1);

    const QList<QWidget*> tabOrder{
        EditSourceFolder,      ButtonSourceFolder, EditResultFolder,
        ButtonResultFolder,    FileListBoxSource,  FilterComboBox1,
        PanelFilesSourceCount, ProgressBar1,       ButtonAdd,
        ButtonAddAll,          ListBoxConvert,     PanelFilesResultCount,
        ButtonRemove,          ButtonRemoveAll,    RadioGroupConvertOptionsItems[0],
        ButtonConvert};
    // Each widget is linked to the next one: 16 widgets give 15 calls.
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }
}

void TFormMain::BuildMenu() {
    // menuBar() creates the bar on its first call.
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    MFile = MainMenu1->addMenu(Text("文件(&F)"));
    MFile->setObjectName("MFile");
    MExit = MFile->addAction(Text("退出"));
    MExit->setObjectName("MExit");

    MSettings = MainMenu1->addMenu(Text("设置(&S)"));
    MSettings->setObjectName("MSettings");
    MLanguage = MSettings->addMenu(Text("语言"));
    MLanguage->setObjectName("MLanguage");
    MLangEnglish = MLanguage->addAction(Text("英语"));
    MLangEnglish->setObjectName("MLangEnglish");
    MLangEnglish->setCheckable(true);
    // English starts checked; ApplyLanguage sets both check marks again from the chosen name.
    MLangEnglish->setChecked(true);
    MLangRussian = MLanguage->addAction(Text("中文"));
    MLangRussian->setObjectName("MLangRussian");
    MLangRussian->setCheckable(true);
    MReadable = MSettings->addAction(Text("可读文本 (UTF-8)(&R)"));
    MReadable->setObjectName("MReadable");
    MReadable->setCheckable(true);
    // Starts off; ReadSettings sets it from the settings file.
    MReadable->setChecked(false);

    MHelp = MainMenu1->addMenu(Text("帮助(&H)"));
    MHelp->setObjectName("MHelp");
    MAbout = MHelp->addAction(Text("关于"));
    MAbout->setObjectName("MAbout");
}
