/*
 * Qt Test cases for the main window, each run on a window the fixture sets up in init and tears
 * down in cleanup, with a fresh temporary folder per case. They check control geometry and
 * captions, window flags, menu texts, tab order and the start-up folders, then drive conversion
 * runs by clicking buttons, with any error reports gathered by the recording desktop. A run
 * happens inside the click call, so the longer cases hook status-bar messages to act while files
 * are still being converted, and check afterwards what the run left behind.
 */
#include "app/form_main.h"

#include <memory>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/program.h"
#include "build_info.h"
#include "tests/gui/recording_desktop.h"
#include "tests/gui/test_files.h"
#include "tests/gui/window_fixture.h"
#include "widgets/folder_edit.h"
#include "widgets/names.h"

using lineshift::test::ReadFile;
using lineshift::test::RecordingDesktop;
using lineshift::test::WriteFile;

class FormMainTest : public QObject, private lineshift::test::WindowFixture {
    Q_OBJECT

private:
    // Recreated in init and released in cleanup, so no case sees another's files.
    std::unique_ptr<QTemporaryDir> m_dir;

    // The trailing '/' lets file names be appended directly.
    QString Folder() const { return m_dir->path() + '/'; }
    void Queue(const QStringList& names) {
        for (const QString& name : names) {
            // Items go straight into the convert list as UTF-8 name bytes, without passing through
            // the source list.
            m_form->ListBoxConvert->addItem(lineshift::widgets::NameItem(name.toUtf8()));
        }
    }
    void SetFolders(const QString& source, const QString& result) {
        m_form->EditSourceFolder->SetBytes(source.toUtf8());
        m_form->EditResultFolder->SetBytes(result.toUtf8());
    }

private slots:
    void init() {
        // Reset before each window is set up, so no case starts with the value an earlier run
        // left.
        InsideTag = 0;
        SetUpWindow();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() {
        TearDownWindow();
        m_dir.reset();
    }

    // Each row: object name, parent's object name, geometry, and the expected caption.
    void controlBounds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("caption");
        QTest::newRow("StatusBar1") << "StatusBar1"
                                    << "ClientArea" << QRect(0, 358, 474, 19) << "";
        QTest::newRow("GroupBoxFolders") << "GroupBoxFolders"
                                         << "ClientArea" << QRect(8, 8, 457, 73) << " 文件夹: ";
        QTest::newRow("LabelResultFolder")
            << "LabelResultFolder"
            << "GroupBoxFolders" << QRect(8, 44, 65, 13) << "目标文件夹:";
        QTest::newRow("ButtonSourceFolder")
            << "ButtonSourceFolder"
            << "GroupBoxFolders" << QRect(392, 16, 57, 21) << "打开";
        QTest::newRow("FileListBoxSource") << "FileListBoxSource"
                                           << "GroupBoxSourceFiles" << QRect(8, 40, 153, 169) << "";
        QTest::newRow("PanelFilesResultCount") << "PanelFilesResultCount"
                                               << "GroupBoxGallery" << QRect(8, 216, 153, 17) << "";
        QTest::newRow("GroupBoxGallery")
            << "GroupBoxGallery"
            << "ClientArea" << QRect(296, 88, 169, 241) << "转换的文件：";
        QTest::newRow("ButtonRemoveAll") << "ButtonRemoveAll"
                                         << "ClientArea" << QRect(184, 200, 105, 25) << "移除所有";
        QTest::newRow("RadioGroupConvertOptions")
            << "RadioGroupConvertOptions"
            << "ClientArea" << QRect(184, 232, 105, 65) << " 选项 ";
        QTest::newRow("ProgressBar1") << "ProgressBar1"
                                      << "ClientArea" << QRect(8, 336, 457, 16) << "";
        QTest::newRow("ButtonConvert") << "ButtonConvert"
                                       << "ClientArea" << QRect(184, 304, 105, 25) << "转换";
    }
    void controlBounds() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, bounds);
        QFETCH(QString, caption);
        RecordingDesktop desktop;
        // A second window with its own recording desktop, built from the sandbox's program file;
        // its errors are not checked here.
        const TFormMain built(desktop, m_sandbox->programFile());
        auto* control = built.findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), bounds);
        QString text;
        // The caption comes from whichever of these types the control is; any other type leaves it
        // empty, which is what the rows with "" expect.
        if (auto* box = qobject_cast<QGroupBox*>(control)) text = box->title();
        if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
        if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
        if (auto* status = qobject_cast<QStatusBar*>(control)) text = status->currentMessage();
        QCOMPARE(text, caption);
    }

    void windowFrameAndCaption() {
        QCOMPARE(m_form->centralWidget()->size(), QSize(474, 377));
        // Equal minimum and maximum sizes fix the window's size, with the maximize button absent
        // and minimize present.
        QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
        QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(m_form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(m_form->windowTitle(), QString::fromUtf8(lineshift::build::kCaption));
        QCOMPARE(ApplicationTitle, m_form->windowTitle());
        QVERIFY(m_form->windowTitle().startsWith("Lineshift 1.0"));
        QCOMPARE(m_form->font().pixelSize(), 12);
        QCOMPARE(m_form->font().families().value(0), QString("宋体"));
        QVERIFY(!m_form->windowIcon().isNull());
        QVERIFY(!m_form->EditSourceFolder->isEnabled());
        QVERIFY(!m_form->EditResultFolder->isEnabled());
        QCOMPARE(m_form->ChosenDirection(), lineshift::Direction::HtmlToText);
        QCOMPARE(m_form->RadioGroupConvertOptionsItems[1]->text(), QString("Text -> HTML"));
        // The timer must already be running at start with a 1 ms interval; the run case below
        // counts its ticks.
        QCOMPARE(m_form->Timer1->interval(), 1);
        QVERIFY(m_form->Timer1->isActive());
    }

    void menu() {
        QCOMPARE(m_form->MFile->title(), QString("文件(&F)"));
        QCOMPARE(m_form->MExit->text(), QString("退出"));
        QCOMPARE(m_form->MSettings->title(), QString("设置(&S)"));
        QCOMPARE(m_form->MLanguage->title(), QString("语言"));
        QCOMPARE(m_form->MLangEnglish->text(), QString("英语"));
        QCOMPARE(m_form->MLangRussian->text(), QString("中文"));
        QCOMPARE(m_form->MHelp->title(), QString("帮助(&H)"));
        QCOMPARE(m_form->MAbout->text(), QString("关于"));
        QVERIFY(m_form->MLangEnglish->isChecked());
        QVERIFY(!m_form->MLangRussian->isChecked());
    }

    void tabOrder() {
        const QStringList expected{
            "EditSourceFolder",      "ButtonSourceFolder", "EditResultFolder",
            "ButtonResultFolder",    "FileListBoxSource",  "FilterComboBox1",
            "PanelFilesSourceCount", "ProgressBar1",       "ButtonAdd",
            "ButtonAddAll",          "ListBoxConvert",     "PanelFilesResultCount",
            "ButtonRemove",          "ButtonRemoveAll",    "RadioGroupConvertOptionsItem0",
            "ButtonConvert"};
        // Follows the focus chain from EditSourceFolder, noting only listed names in the order
        // they come up; the loop ends once as many names are seen as are expected.
        QWidget* w = m_form->EditSourceFolder;
        QStringList seen{w->objectName()};
        while (seen.size() < expected.size()) {
            w = w->nextInFocusChain();
            if (expected.contains(w->objectName())) seen << w->objectName();
        }
        QCOMPARE(seen, expected);
    }

    void startUpPutsTheProgramFolderIntoBothFields() {
        // Start-up must put the sandbox folder, as UTF-8 bytes, into both folder fields without
        // reporting errors.
        QCOMPARE(ProgramFolder, m_sandbox->folder().toUtf8());
        QCOMPARE(m_form->EditSourceFolder->Bytes(), ProgramFolder);
        QCOMPARE(m_form->EditResultFolder->Bytes(), ProgramFolder);
        QVERIFY(m_desktop->errors.isEmpty());
    }

    void convert_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("contents");
        // Direction 0 is the first radio item (HTML to text), 1 the second (text to HTML).
        QTest::newRow("html to text") << 0 << "a.txt" << QByteArray("Hello world\r\n");
        QTest::newRow("text to html")
            << 1 << "a.html" << QByteArray("<br><p>Hello <b>world</b>\r\n");
    }
    void convert() {
        QFETCH(int, direction);
        QFETCH(QString, target);
        QFETCH(QByteArray, contents);
        // The expected targets a.txt and a.html, and the title a, mean the name is cut at its
        // first dot, not its last.
        WriteFile(m_dir->filePath("a.b.htm"), "<p>Hello <b>world</b>\n");
        QDir().mkdir(m_dir->filePath("out"));
        SetFolders(Folder(), Folder() + "out/");
        Queue({"a.b.htm"});
        m_form->RadioGroupConvertOptionsItems[direction]->click();
        // Set before the run so the empty message after it shows the run cleared the status.
        m_form->StatusBar1->showMessage("old");
        m_form->ButtonConvert->click();

        QVERIFY(m_desktop->errors.isEmpty());
        const QByteArray written = ReadFile(m_dir->filePath("out/" + target));
        QVERIFY2(written.contains(contents), written.constData());
        if (direction == 1) {
            QVERIFY(written.contains("<TITLE>a</TITLE>"));
            QVERIFY(written.contains("content=\"" + m_form->windowTitle().toUtf8() + "\">"));
        }
        QCOMPARE(m_form->StatusBar1->currentMessage(), QString());
        QCOMPARE(m_form->ProgressBar1->value(), 0);
        // The queued file stays in the list after the run.
        QCOMPARE(m_form->ListBoxConvert->count(), 1);
        // Nothing is left unable to paint after the run.
        QVERIFY(m_form->StatusBar1->updatesEnabled());
        QVERIFY(m_form->ProgressBar1->updatesEnabled());
    }

    // While a run of large files works, a part of the window that needs painting (as when
    // another window moves off it) is painted before the run ends, under the wait cursor;
    // timers, like input, wait for the run.
    void aRunAnswersPaintRequestsAndNothingElse_data() {
        QTest::addColumn<int>("direction");
        QTest::newRow("html to text") << 0;
        QTest::newRow("text to html") << 1;
    }
    void aRunAnswersPaintRequestsAndNothingElse() {
        QFETCH(int, direction);
        // Each line is 3 + 2000 + 4 + 1 = 2008 bytes; (8 << 20) / 2008 = 4177 lines, about 8 MiB a
        // file, six files in all.
        const QByteArray line = "<p>" + QByteArray(2000, 'x') + "</p>\n";
        const QByteArray large = line.repeated((8 << 20) / line.size());
        QStringList names;
        for (int i = 0; i < 6; ++i) {
            names << QString("f%1.htm").arg(i);
            WriteFile(m_dir->filePath(names.back()), large);
        }
        QDir().mkdir(m_dir->filePath("out"));
        SetFolders(Folder(), Folder() + "out/");
        Queue(names);
        m_form->RadioGroupConvertOptionsItems[direction]->click();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

        // The uncovered part: painted whenever it asks, its status line noted each time.
        QWidget* uncovered = m_form->GroupBoxFolders;
        // Notes the status message at each paint of the uncovered box; returning false lets every
        // paint go through.
        struct PaintLog : QObject {
            QStatusBar* status = nullptr;
            QStringList shownStatus;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) shownStatus << status->currentMessage();
                return false;
            }
        } paints;
        paints.status = m_form->StatusBar1;
        uncovered->installEventFilter(&paints);

        bool running = false;
        bool asked = false;
        bool waitCursor = true;
        int timerTicks = 0;
        // The cursor is checked on every status change, empty ones included, and one change
        // without the wait cursor fails the case; only the first nonempty message clears the log
        // and asks for a repaint.
        connect(m_form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
            const QCursor* cursor = QApplication::overrideCursor();
            waitCursor = waitCursor && cursor && cursor->shape() == Qt::WaitCursor;
            if (asked || text.isEmpty()) return;
            asked = true;  // after the first file: the window is uncovered now
            paints.shownStatus.clear();
            uncovered->update();
        });
        // Ticks count only between the two assignments around the click, which is the whole run.
        connect(m_form->Timer1, &QTimer::timeout, this, [&] { timerTicks += running ? 1 : 0; });
        running = true;
        m_form->ButtonConvert->click();
        running = false;

        QVERIFY(m_desktop->errors.isEmpty());
        QVERIFY(asked);
        // Painted while the files after the first were still being converted.
        const QString last = " Convert: " + names.back();
        bool paintedDuringTheRun = false;
        for (const QString& status : paints.shownStatus) {
            paintedDuringTheRun = paintedDuringTheRun || (!status.isEmpty() && status != last);
        }
        QVERIFY2(paintedDuringTheRun, qPrintable(paints.shownStatus.join('|')));
        QVERIFY(waitCursor);
        // The wait cursor must be gone once the run returns.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(timerTicks, 0);
        QVERIFY(QFile::exists(m_dir->filePath(direction == 0 ? "out/f5.txt" : "out/f5.html")));
    }

    // Closing the window while a run works waits until the run has finished.
    void closingDuringARunWaitsForIt() {
        WriteFile(m_dir->filePath("a.htm"), "<p>a</p>\n");
        SetFolders(Folder(), Folder());
        Queue({"a.htm"});
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        bool closedDuringTheRun = false;
        connect(m_form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
            if (text.isEmpty()) return;
            // Called while the run works; close() must return false and leave the window shown.
            closedDuringTheRun = m_form->close();
        });
        m_form->ButtonConvert->click();
        QVERIFY(!closedDuringTheRun);
        QVERIFY(m_form->isVisible());
        QCoreApplication::processEvents();  // the close it was asked for, after the run
        QVERIFY(!m_form->isVisible());
        QCOMPARE(ReadFile(m_dir->filePath("a.txt")), QByteArray("a\r\n"));
    }

    void aFileThatCannotBeOpenedEndsTheRunWithAReport() {
        // f2.htm is queued but never written, so the run meets a file it cannot open.
        for (const char* name : {"f0.htm", "f1.htm", "f3.htm"}) {
            WriteFile(m_dir->filePath(name), "x\n");
        }
        SetFolders(Folder(), Folder());
        Queue({"f0.htm", "f1.htm", "f2.htm", "f3.htm"});
        m_form->ButtonConvert->click();

        QCOMPARE(m_desktop->errors.size(), 1);
        // One report, under the window's title; the run stops there.
        QCOMPARE(m_desktop->errors[0].title, m_form->windowTitle());
        // The source path is shown with single separators, the reason under it.
        QCOMPARE(m_desktop->errors[0].message,
                 "不能打开文件 " + Folder() + "f2.htm.\n没有那个文件或目录");
        // The status still names f1, the last file converted, and the bar is left at 25; f3 is
        // never converted.
        QCOMPARE(m_form->StatusBar1->currentMessage(), QString(" Convert: f1.htm"));
        QCOMPARE(m_form->ProgressBar1->value(), 25);
        QVERIFY(m_form->StatusBar1->updatesEnabled());
        QVERIFY(m_form->ProgressBar1->updatesEnabled());
        QVERIFY(QFile::exists(m_dir->filePath("f1.txt")));
        QVERIFY(!QFile::exists(m_dir->filePath("f3.txt")));
    }
};

QTEST_MAIN(FormMainTest)
#include "form_main_test.moc"
