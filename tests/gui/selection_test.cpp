/*
 * Tests the window's source list, filter box, folder dialogs, queue, counters and full runs. Each
 * test gets a fresh temporary folder that init fills with names the list must sort out: regular
 * files, a hidden one, one with no extension, a folder and a named pipe. Then init calls the
 * WindowFixture base's SetUpWindow. The recording desktop answers folder dialogs from
 * folderAnswers and keeps reported errors. The list makes the folder it shows the working folder,
 * so cleanup tears the window down and moves the working folder out before deleting the temporary
 * folder.
 */
#include <sys/stat.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/form_main.h"
#include "app/program.h"
#include "tests/gui/program_sandbox.h"
#include "tests/gui/recording_desktop.h"
#include "tests/gui/test_files.h"
#include "tests/gui/window_fixture.h"
#include "widgets/file_list_box.h"
#include "widgets/filter_combo_box.h"
#include "widgets/folder_edit.h"
#include "widgets/io_error.h"

using lineshift::test::ReadFile;
using lineshift::test::RecordingDesktop;
using lineshift::test::WriteFile;
using lineshift::widgets::IoError;

namespace {

// The texts of all rows in list order, so order and duplicates both show in a comparison.
QStringList Items(const QListWidget& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
    return items;
}

}  // namespace

class SelectionTest : public QObject, private lineshift::test::WindowFixture {
    Q_OBJECT

private:
    // Made anew in init and deleted by reset in cleanup, so no test sees another's files.
    std::unique_ptr<QTemporaryDir> m_dir;

    // With no name this is the folder itself without a trailing separator; tests add '/' where the
    // window expects a folder text.
    QString Path(const QString& name = QString()) const {
        return name.isEmpty() ? m_dir->path() : m_dir->filePath(name);
    }
    lineshift::widgets::FileListBox& List() { return *m_form->FileListBoxSource; }
    // The answer is queued before the click because BrowseForFolder takes the first queued answer
    // when the dialog opens.
    void ChooseSourceFolder(const QString& folder) {
        m_desktop->folderAnswers << folder;
        m_form->ButtonSourceFolder->click();
    }
    void SelectRows(QListWidget& list, std::initializer_list<int> rows) {
        list.clearSelection();
        for (int row : rows) list.item(row)->setSelected(true);
    }
    // Gives the text of an IoError thrown by action, or an empty string when nothing is thrown;
    // other exceptions pass through.
    QString ErrorText(const std::function<void()>& action) {
        try {
            action();
        } catch (const IoError& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // A folder of every kind of entry the list must sort out.
        for (const char* name : {"b.HTM", "a.html", "A2.htm", "readme.txt", ".hidden.htm", "noext",
                                 "c.shtml", "page.shtm"}) {
            WriteFile(Path(name));
        }
        // A folder and a pipe whose names match the HTML patterns, so the list must tell them from
        // regular files.
        QVERIFY(QDir().mkpath(Path("folder.htm")));
        QVERIFY(::mkfifo(QFile::encodeName(Path("pipe.htm")).constData(), 0600) == 0);
        SetUpWindow();
    }
    void cleanup() {
        TearDownWindow();
        // The list may have left the working folder inside the temporary folder, which reset
        // deletes next.
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    void listItems_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("items");
        // Patterns are separated by ';'. The hidden file, the folder and the pipe are left out,
        // and a.html, A2.htm, b.HTM shows a sort that ignores case.
        QTest::newRow("html patterns, sorted ignoring case, only regular visible files")
            << "*.htm;*.html;*.shtm;*.shtml"
            << QStringList{"a.html", "A2.htm", "b.HTM", "c.shtml", "page.shtm"};
        // Each pattern is matched on its own, so readme.txt, matching both *.txt and r*, is listed
        // once for each.
        QTest::newRow("a name matching two patterns stands twice")
            << "*.txt;r*" << QStringList{"readme.txt", "readme.txt"};
        // "*.*" also matches noext, so its dot is not taken literally; seven of the eight files
        // remain once the hidden one is dropped.
        QTest::newRow("all files, names without a dot included")
            << "*.*" << QStringList{"a.html", "A2.htm",    "b.HTM",     "c.shtml",
                                    "noext",  "page.shtm", "readme.txt"};
        // '?' stands for one character, so A2.htm, with two before the dot, is not listed, while
        // b.HTM matches regardless of case.
        QTest::newRow("question mark") << "?.htm*" << QStringList{"a.html", "b.HTM"};
        QTest::newRow("no match") << "*.pdf" << QStringList{};
    }
    void listItems() {
        QFETCH(QString, mask);
        QFETCH(QStringList, items);
        List().SetFolderText((Path() + '/').toUtf8());
        List().SetMask(mask);
        QCOMPARE(Items(List()), items);
        // Canonical path, since the temporary path may reach the folder through a link.
        QCOMPARE(QDir::currentPath(), QDir(Path()).canonicalPath());
    }

    void filterEntries() {
        auto& combo = *m_form->FilterComboBox1;
        QCOMPARE(combo.count(), 3);
        QCOMPARE(combo.itemText(0), QString("HTML 文件 (*.htm, *.html, *.shtm, *.shtml)"));
        QCOMPARE(combo.itemText(1), QString("文本文件 (*.txt)"));
        QCOMPARE(combo.itemText(2), QString("所有文件 (*.*)"));
        ChooseSourceFolder(Path());
        QCOMPARE(Items(List()).size(), 5);

        combo.setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the test emits it as a user's choice would.
        emit combo.activated(1);
        QCOMPARE(Items(List()), QStringList{"readme.txt"});
        combo.setCurrentIndex(2);
        emit combo.activated(2);
        QCOMPARE(Items(List()).size(), 7);
    }

    void filterStringRules() {
        auto& combo = *m_form->FilterComboBox1;
        ChooseSourceFolder(Path());
        combo.setCurrentIndex(1);
        emit combo.activated(1);

        combo.SetFilter(combo.Filter().toUpper());
        // a copy differing in case changes nothing
        QCOMPARE(combo.currentIndex(), 1);

        // The string alternates description and pattern, and a description with no pattern is
        // dropped, leaving two entries. The first becomes current and sets the list's mask.
        combo.SetFilter("Text|*.txt|Everything|*.*|Dangling description");
        QCOMPARE(combo.count(), 2);
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(List().Mask(), QString("*.txt"));
        QCOMPARE(Items(List()), QStringList{"readme.txt"});

        // With no '|' there are no entries, and the list falls back to the "*.*" mask, showing
        // seven files.
        combo.SetFilter("no bar at all");
        QCOMPARE(combo.count(), 0);
        QCOMPARE(List().Mask(), QString("*.*"));
        QCOMPARE(Items(List()).size(), 7);
    }

    void folderDialog_data() {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void folderDialog() {
        QFETCH(bool, chosen);
        const QString before = m_form->EditSourceFolder->text();
        const QStringList itemsBefore = Items(List());
        m_desktop->folderAnswers << (chosen ? Path() : QString());
        m_form->ButtonSourceFolder->click();
        QCOMPARE(m_desktop->folderTitles, QStringList{"Select Directory"});
        if (chosen) {
            // Choosing a source folder also fills the result folder. Both texts end in '/', while
            // Directory has none.
            QCOMPARE(m_form->EditSourceFolder->text(), Path() + '/');
            QCOMPARE(m_form->EditResultFolder->text(), Path() + '/');
            QCOMPARE(QString::fromUtf8(List().Directory()), Path());
            QCOMPARE(Items(List()).size(), 5);
        } else {
            // On cancel both texts equal the source text from before, so the two fields start out
            // alike.
            QCOMPARE(m_form->EditSourceFolder->text(), before);
            QCOMPARE(m_form->EditResultFolder->text(), before);
            QCOMPARE(Items(List()), itemsBefore);
        }
        QVERIFY(m_desktop->errors.isEmpty());
    }

    void resultFolderDialogLeavesTheSourceAlone() {
        ChooseSourceFolder(Path());
        QVERIFY(QDir().mkpath(Path("out")));
        m_desktop->folderAnswers << Path("out");
        m_form->ButtonResultFolder->click();
        QCOMPARE(m_form->EditResultFolder->text(), Path("out") + '/');
        QCOMPARE(m_form->EditSourceFolder->text(), Path() + '/');
        QCOMPARE(QString::fromUtf8(List().Directory()), Path());
    }

    void rootFolderGetsADoubledSeparator() {
        ChooseSourceFolder("/");
        // The text is always the folder plus '/', so the root gives "//" while Directory stays
        // "/".
        QCOMPARE(m_form->EditSourceFolder->text(), QString("//"));
        QCOMPARE(QString::fromUtf8(List().Directory()), QString("/"));
        QVERIFY(m_desktop->errors.isEmpty());
    }

    void folderTextRules() {
        // A last part with wildcards is split off as the mask, and the rest becomes the directory.
        List().SetFolderText(Path("*.txt").toUtf8());
        QCOMPARE(QString::fromUtf8(List().Directory()), Path());
        QCOMPARE(List().Mask(), QString("*.txt"));
        QCOMPARE(Items(List()), QStringList{"readme.txt"});

        // A last part naming a file also becomes the mask, matching that file alone.
        List().SetFolderText(Path("noext").toUtf8());
        QCOMPARE(List().Mask(), QString("noext"));
        QCOMPARE(Items(List()), QStringList{"noext"});

        // A last part naming a folder becomes the directory and keeps the earlier mask.
        List().SetFolderText(Path("folder.htm").toUtf8());
        QCOMPARE(QString::fromUtf8(List().Directory()), Path("folder.htm"));
        // a folder's name is not a mask
        QCOMPARE(List().Mask(), QString("noext"));
    }

    void badFolderTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // A missing last folder gives the not-found message. A missing parent, or a file used as a
        // folder, gives the invalid-name message.
        QTest::newRow("missing folder") << "missing/"
                                        << "没有找到文件";
        QTest::newRow("missing parent") << "missing/deeper/"
                                        << "无效文件名";
        QTest::newRow("a file used as a folder") << "readme.txt/sub/"
                                                 << "无效文件名";
        QTest::newRow("a last part naming nothing") << "nothing"
                                                    << "没有找到文件";
    }
    void badFolderTexts() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        List().SetFolderText((Path() + '/').toUtf8());
        const QString cwd = QDir::currentPath();
        const QStringList items = Items(List());
        // A failing text throws without changing the directory, the items or the working folder.
        QCOMPARE(ErrorText([&] { List().SetFolderText(Path(text).toUtf8()); }), message);
        QCOMPARE(QString::fromUtf8(List().Directory()), Path());
        QCOMPARE(Items(List()), items);
        QCOMPARE(QDir::currentPath(), cwd);
    }

    void aVanishedFolderKeepsItsItemsOnReRead() {
        QVERIFY(QDir().mkpath(Path("gone")));
        WriteFile(Path("gone/x.htm"));
        ChooseSourceFolder(Path("gone"));
        QCOMPARE(Items(List()), QStringList{"x.htm"});
        // Leaves the folder before deleting it; the re-read below then reports one error and keeps
        // the old items.
        QDir::setCurrent(Path());
        QVERIFY(QDir(Path("gone")).removeRecursively());

        m_form->FilterComboBox1->setCurrentIndex(1);
        emit m_form->FilterComboBox1->activated(1);
        QCOMPARE(m_desktop->errors.size(), 1);
        QCOMPARE(m_desktop->errors[0].message, QString("没有找到文件.\n没有那个文件或目录"));
        QCOMPARE(Items(List()), QStringList{"x.htm"});
    }

    void aMissingSourceFolderEmptiesTheListButKeepsItsFolder() {
        ChooseSourceFolder(Path());
        // A missing folder empties the list but keeps Directory, so the next re-read lists Path's
        // seven files under "*.*".
        m_form->EditSourceFolder->SetBytes(Path("missing/").toUtf8());
        QCOMPARE(List().count(), 0);
        QCOMPARE(QString::fromUtf8(List().Directory()), Path());
        // a re-read shows the files of the folder the list showed last
        m_form->FilterComboBox1->setCurrentIndex(2);
        emit m_form->FilterComboBox1->activated(2);
        QCOMPARE(Items(List()).size(), 7);
    }

    void queueAndCounters() {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        ChooseSourceFolder(Path());
        auto& queue = *m_form->ListBoxConvert;
        // Timer1Timer is called directly so the counters update without waiting for the timer.
        m_form->Timer1Timer();
        QCOMPARE(m_form->PanelFilesSourceCount->text(), QString("文件: 5"));
        QCOMPARE(m_form->PanelFilesResultCount->text(), QString("文件: 0"));

        m_form->ButtonRemove->click();  // an empty queue: nothing happens
        // Rows 3 and 0 are c.shtml and a.html. They are queued in list order, not in the order
        // given, and each click queues them again.
        SelectRows(List(), {3, 0});
        m_form->ButtonAdd->click();
        m_form->ButtonAdd->click();
        QCOMPARE(Items(queue), (QStringList{"a.html", "c.shtml", "a.html", "c.shtml"}));

        // Adds all five listed names to the four already queued, making nine.
        m_form->ButtonAddAll->click();
        QCOMPARE(queue.count(), 9);
        m_form->Timer1Timer();
        QCOMPARE(m_form->PanelFilesResultCount->text(), QString("文件: 9"));

        // Removes c.shtml, a.html, c.shtml, leaving six names that start a.html, a.html, A2.htm;
        // the range removal below then takes rows 0 and 1.
        SelectRows(queue, {1, 2, 3});
        m_form->ButtonRemove->click();
        QCOMPARE(Items(queue).mid(0, 3), (QStringList{"a.html", "a.html", "A2.htm"}));

        // A double-click with Shift held removes the whole range it selects.
        QTest::mouseClick(queue.viewport(), Qt::LeftButton, {},
                          queue.visualItemRect(queue.item(0)).center());
        QTest::mouseClick(queue.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          queue.visualItemRect(queue.item(1)).center());
        QTest::mouseDClick(queue.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                           queue.visualItemRect(queue.item(1)).center());
        QCOMPARE(Items(queue).value(0), QString("A2.htm"));
        QCOMPARE(queue.count(), 4);

        // A plain double-click on a source name queues that name alone.
        const QRect rect = List().visualItemRect(List().item(2));
        // Row 2 of the source list is b.HTM. The single click first selects it, then the
        // double-click queues it.
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(Items(queue).last(), QString("b.HTM"));
        QCOMPARE(queue.count(), 5);

        m_form->ButtonRemoveAll->click();
        m_form->Timer1Timer();
        QCOMPARE(m_form->PanelFilesResultCount->text(), QString("文件: 0"));
    }

    void theTimerSleepsUntilAListChanges() {
        // Two ticks with nothing changed stop the timer. A change to the queue starts it again,
        // and QTRY waits for the next tick.
        m_form->Timer1Timer();
        m_form->Timer1Timer();
        QVERIFY(!m_form->Timer1->isActive());
        m_form->ListBoxConvert->addItem("late.htm");
        QVERIFY(m_form->Timer1->isActive());
        QTRY_COMPARE(m_form->PanelFilesResultCount->text(), QString("文件: 1"));
    }

    void fullRunInBothDirections() {
        QVERIFY(QDir().mkpath(Path("site")));
        WriteFile(Path("site/index.html"), "<h1>Title</h1>\n<p>Body&nbsp;text</p>\n");
        WriteFile(Path("site/notes.txt"), "first\nsecond\n");
        ChooseSourceFolder(Path("site"));
        m_form->ButtonAddAll->click();
        m_form->ButtonConvert->click();
        // The entity is dropped, tags are removed and lines end in CR LF.
        QCOMPARE(ReadFile(Path("site/index.txt")), QByteArray("Title\r\nBodytext\r\n"));

        m_form->ButtonRemoveAll->click();
        m_form->FilterComboBox1->setCurrentIndex(1);
        emit m_form->FilterComboBox1->activated(1);
        m_form->ButtonAddAll->click();
        // The second radio button converts text to HTML. The title comes from the base name, and
        // each line gets a <br>.
        m_form->RadioGroupConvertOptionsItems[1]->click();
        m_form->ButtonConvert->click();
        const QByteArray page = ReadFile(Path("site/notes.html"));
        QVERIFY(page.contains("<TITLE>notes</TITLE>\r\n"));
        QVERIFY(page.contains("<br>first\r\n<br>second\r\n"));
        QVERIFY(m_desktop->errors.isEmpty());
    }

    // The queue holds bare names, which a run looks up in the source folder current at the run, so
    // B's file is converted and A's is not.
    void entriesAreLookedUpInTheFolderCurrentAtTheRun() {
        QVERIFY(QDir().mkpath(Path("A")));
        QVERIFY(QDir().mkpath(Path("B")));
        WriteFile(Path("A/one.htm"), "from A\n");
        WriteFile(Path("B/one.htm"), "from B\n");
        ChooseSourceFolder(Path("A"));
        m_form->ButtonAddAll->click();
        ChooseSourceFolder(Path("B"));
        m_form->ButtonConvert->click();
        QCOMPARE(ReadFile(Path("B/one.txt")), QByteArray("from B\r\n"));
        QVERIFY(!QFile::exists(Path("A/one.txt")));
    }

    // A change handler's error, set off by a handler's text setting, is reported at once and
    // the handler goes on with its next step.
    void changeHandlerErrorDuringAHandler() {
        m_form->EditResultFolder->SetOnChange(
            [this] { m_form->RunChangeHandler([] { throw IoError(5); }); });
        m_desktop->folderAnswers << Path();
        m_form->ButtonResultFolder->click();
        // Two reports are expected; the second is access denied, and the folder text is still set
        // afterwards.
        QCOMPARE(m_desktop->errors.size(), 2);
        QCOMPARE(m_desktop->errors[1].message, QString("文件拒绝存取."));
        QCOMPARE(m_form->EditResultFolder->text(), Path() + '/');
    }

    // During start-up the same error ends FormCreate: the later steps do not run.
    void changeHandlerErrorDuringStartUp() {
        lineshift::test::ProgramSandbox sandbox;
        RecordingDesktop desktop;
        // The window is made here, not by the fixture, so the handler is in place before Start
        // runs.
        TFormMain form(desktop, sandbox.programFile());
        form.EditSourceFolder->SetOnChange(
            [&form] { form.RunChangeHandler([] { throw IoError(5); }); });
        form.Start();
        QCOMPARE(desktop.errors.size(), 1);
        QCOMPARE(desktop.errors[0].message, QString("文件拒绝存取."));
        // The source folder keeps the program's folder, and the result folder stays empty because
        // start-up stopped at the error.
        QCOMPARE(form.EditSourceFolder->Bytes(), ProgramFolder);
        QCOMPARE(form.EditResultFolder->text(), QString());
    }
};

QTEST_MAIN(SelectionTest)
#include "selection_test.moc"
