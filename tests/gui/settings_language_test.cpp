/*
 * Runs the main window and its About box through whole program runs in a sandbox to check the
 * language setting, stored folders, language files and the site link. Most tests build a Run on a
 * ProgramSandbox, act on the form, and read back widget texts or the messages, dialogs and
 * addresses that RecordingDesktop recorded. Resetting run.form, or leaving the Run's scope, ends
 * the run and writes the settings file. The About box tests build a TAboutBox directly on a
 * RecordingDesktop. theDesktopTellsTheOpenersFailure uses the real QtDesktop with a chosen opener
 * program.
 */
#include <memory>
#include <optional>

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "about/about_box.h"
#include "app/form_main.h"
#include "app/program.h"
#include "build_info.h"
#include "tests/gui/program_sandbox.h"
#include "tests/gui/recording_desktop.h"
#include "tests/gui/test_files.h"
#include "tests/gui/window_fixture.h"
#include "widgets/file_list_box.h"
#include "widgets/filter_combo_box.h"
#include "widgets/folder_edit.h"

using lineshift::test::ProgramSandbox;
using lineshift::test::ReadFile;
using lineshift::test::RecordingDesktop;
using lineshift::test::WriteFile;

namespace {

// Sends a move with no button pressed at local point (2, 2); sendEvent delivers it at once, so a
// colour check on the next line already sees its effect.
void SendMouseMove(QWidget* widget) {
    const QPointF pos(2, 2);
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The label's WindowText colour is what the hover tests watch: blue normally, red while the
// pointer is over the link.
QColor SiteColor(const TAboutBox& box) {
    return box.LabelSite->palette().color(QPalette::WindowText);
}

}  // namespace

class SettingsLanguageTest : public QObject {
    Q_OBJECT

private:
    // One program run: start-up on construction, FormDestroy when reset.
    using Run = lineshift::test::WindowRun;

private slots:
    // Covers a first run with no settings file: English is checked, both folders show the program
    // folder, and nothing is written until the run ends.
    void firstRunShowsEnglishAndWritesTheSettingsOnExit() {
        ProgramSandbox sandbox(true);
        Run run(sandbox);
        TFormMain& form = *run.form;
        QCOMPARE(form.LanguageName, QByteArray("English"));
        QVERIFY(form.MLangEnglish->isChecked());
        QVERIFY(!form.MLangRussian->isChecked());
        QCOMPARE(form.ButtonAdd->text(), QString("Add"));
        QCOMPARE(form.GroupBoxFolders->title(), QString(" Folders: "));
        QCOMPARE(form.MLangRussian->text(), QString("Chinese"));
        QCOMPARE(form.FilterComboBox1->itemText(1), QString("Text files (*.txt)"));
        // Without a web page named by the build, the link points at the program's README.
        const QString site = QString(lineshift::build::kSite).isEmpty()
                                 ? "file://" + sandbox.folder() + "README.md"
                                 : QString(lineshift::build::kSite);
        QCOMPARE(form.AboutBox->LabelSite->text(), site);
        QCOMPARE(form.EditSourceFolder->text(), sandbox.folder());
        QCOMPARE(form.EditResultFolder->text(), sandbox.folder());
        QVERIFY(run.errors().isEmpty());
        // The settings file does not exist yet during the run.
        QVERIFY(!QFile::exists(sandbox.settingsFile()));

        // Ending the run writes the file: [Options] first, then [Configuration], with CRLF line
        // ends and both folders set to the program folder.
        run.form.reset();
        QCOMPARE(ReadFile(sandbox.settingsFile()),
                 "[Options]\r\nLanguage=English\r\n[Configuration]\r\nSource Folder=" +
                     sandbox.folder().toUtf8() + "\r\nResult Folder=" + sandbox.folder().toUtf8() +
                     "\r\n");
    }

    void theChosenLanguageAndFoldersAreKeptAcrossRuns() {
        ProgramSandbox sandbox(true);
        {
            // The scope ends this run, so its choices are written before the second run reads
            // them.
            Run first(sandbox);
            first.form->MLangRussian->trigger();
            // Queues the answer for the folder dialog that the click below opens.
            first.desktop.folderAnswers << sandbox.path("language");
            first.form->ButtonResultFolder->click();
        }
        // The stored folder gains a trailing slash: "language" is written as "language/".
        QVERIFY(ReadFile(sandbox.settingsFile())
                    .contains("Result Folder=" + sandbox.path("language/").toUtf8()));
        Run second(sandbox);
        QCOMPARE(second.form->LanguageName, QByteArray("Russian"));
        QVERIFY(second.form->MLangRussian->isChecked());
        // The second run shows the texts of the stored language without the menu item being
        // triggered again.
        QCOMPARE(second.form->ButtonAdd->text(), QString("添加"));
        QCOMPARE(second.form->GroupBoxFolders->title(), QString(" 文件夹: "));
        QCOMPARE(second.form->MLangRussian->text(), QString("中文"));
        QVERIFY(second.errors().isEmpty());
    }

    // An unknown language name is neither replaced nor matched to a menu item, and the file
    // written back still starts with the original LF-ended lines.
    void anUnknownLanguageIsKeptAndChecksNothing() {
        ProgramSandbox sandbox(true);
        WriteFile(sandbox.settingsFile(), "[Options]\nLanguage=German\n");
        Run run(sandbox);
        QCOMPARE(run.form->LanguageName, QByteArray("German"));
        QVERIFY(!run.form->MLangEnglish->isChecked());
        QVERIFY(!run.form->MLangRussian->isChecked());
        run.form.reset();
        QVERIFY(ReadFile(sandbox.settingsFile()).startsWith("[Options]\nLanguage=German\n"));
    }

    void storedFoldersServeOnlyStartUp() {
        ProgramSandbox sandbox;
        WriteFile(sandbox.path("program.htm"), "x");
        WriteFile(sandbox.path("src/a.txt"), "x");
        WriteFile(sandbox.path("src/b.htm"), "x");
        WriteFile(sandbox.settingsFile(),
                  "[Configuration]\nSource Folder=" + sandbox.path("src/*.txt").toUtf8() +
                      "\nResult Folder=" + sandbox.path("src/").toUtf8() + "\n");
        Run run(sandbox);
        QVERIFY(run.errors().isEmpty());
        QCOMPARE(run.form->EditSourceFolder->text(), sandbox.folder());
        QCOMPARE(run.form->EditResultFolder->text(), sandbox.folder());
        // The stored wildcard became the mask, and it stays after the move to the program folder.
        QCOMPARE(run.form->FileListBoxSource->Mask(), QString("*.txt"));
        QCOMPARE(run.form->FileListBoxSource->Directory(), sandbox.path("").toUtf8());
        // The program folder holds program.htm but no .txt file, so the *.txt mask leaves the list
        // empty; src/a.txt is not listed because src is no longer shown.
        QCOMPARE(run.form->FileListBoxSource->count(), 0);
    }

    // A stored folder that no longer exists gives exactly one error, and both edits keep the
    // missing path.
    void aDeletedStoredSourceFolderIsReportedOnce() {
        ProgramSandbox sandbox;
        WriteFile(sandbox.path("program.htm"), "x");
        const QByteArray gone = sandbox.path("gone/").toUtf8();
        WriteFile(sandbox.settingsFile(),
                  "[Configuration]\nSource Folder=" + gone + "\nResult Folder=" + gone + "\n");
        Run run(sandbox);
        QCOMPARE(run.errors(), QStringList{"没有找到文件.\n没有那个文件或目录"});
        QCOMPARE(run.form->EditSourceFolder->text(), QString(gone));
        QCOMPARE(run.form->EditResultFolder->text(), QString(gone));
        QCOMPARE(run.form->FileListBoxSource->count(), 0);
    }

    // With a folder at the settings path the exit write fails, and a single error names the path
    // with nothing after its period.
    void aSettingsFileThatCannotBeWrittenIsReported() {
        ProgramSandbox sandbox;
        QVERIFY(QDir().mkpath(sandbox.settingsFile()));  // a folder stands in its place
        RecordingDesktop desktop;
        {
            TFormMain form(desktop, sandbox.programFile());
            form.Start();
        }
        QCOMPARE(desktop.errors.size(), 1);
        QCOMPARE(desktop.errors[0].message, "无法写到" + sandbox.settingsFile() + '.');
    }

    // Here the built-in captions have no trailing blank, whereas " 文件夹: " keeps one in the second
    // run of theChosenLanguageAndFoldersAreKeptAcrossRuns.
    void withoutLanguageFilesCaptionsLoseTheirTrailingBlanks() {
        ProgramSandbox sandbox;
        Run run(sandbox);
        QCOMPARE(run.form->GroupBoxFolders->title(), QString(" 文件夹:"));
        QCOMPARE(run.form->GroupBoxSourceFiles->title(), QString(" 源文件:"));
        QCOMPARE(run.form->RadioGroupConvertOptions->title(), QString(" 选项"));
        QCOMPARE(run.form->ButtonAdd->text(), QString("添加"));
        QVERIFY(run.form->MLangEnglish->isChecked());
    }

    // A language file changes only the keys it lists: a value replaces the text, an empty value
    // clears it, and an absent key leaves the text as it was.
    void aLanguageFileReplacesOnlyWhatItHas() {
        ProgramSandbox sandbox;
        WriteFile(sandbox.path("language/Russian.ini"),
                  "[Interface]\nButtonAdd->Caption=Dobavit\nButtonRemove->Caption=\n");
        Run run(sandbox);
        TFormMain& form = *run.form;
        const QString convert = form.ButtonConvert->text();
        form.MLangRussian->trigger();
        QCOMPARE(form.LanguageName, QByteArray("Russian"));
        QVERIFY(form.MLangRussian->isChecked());
        QVERIFY(!form.MLangEnglish->isChecked());
        QCOMPARE(form.ButtonAdd->text(), QString("Dobavit"));
        QCOMPARE(form.ButtonRemove->text(), QString());  // an empty value empties it
        QCOMPARE(form.ButtonConvert->text(), convert);

        form.MLangEnglish->trigger();  // no English.ini: the texts stay
        QVERIFY(form.MLangEnglish->isChecked());
        QCOMPARE(form.ButtonAdd->text(), QString("Dobavit"));
    }

    // Menu items are matched to the name case-sensitively, so "english" checks neither; yet
    // language/english.ini is loaded and its lower-case section and key names still apply.
    void aLowerCaseNameChecksNothingButUsesItsFile() {
        ProgramSandbox sandbox;
        WriteFile(sandbox.settingsFile(), "[Options]\nLanguage=english\n");
        WriteFile(sandbox.path("language/english.ini"), "[interface]\nbuttonadd->caption=lower\n");
        Run run(sandbox);
        QVERIFY(!run.form->MLangEnglish->isChecked());
        QVERIFY(!run.form->MLangRussian->isChecked());
        QCOMPARE(run.form->ButtonAdd->text(), QString("lower"));
    }

    // A filter value pairs description and pattern with '|': "T|*.txt;r*|A|*.*" gives 2 entries,
    // and the mask is the first pattern, "*.txt;r*". A value without any '|' gives no entries and
    // the mask "*.*".
    void filterValues_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("mask");
        QTest::newRow("no bar") << QByteArray("just text") << 0 << "*.*";
        QTest::newRow("empty") << QByteArray("") << 0 << "*.*";
        QTest::newRow("two entries") << QByteArray("T|*.txt;r*|A|*.*") << 2 << "*.txt;r*";
    }
    void filterValues() {
        QFETCH(QByteArray, value);
        QFETCH(int, entries);
        QFETCH(QString, mask);
        ProgramSandbox sandbox;
        WriteFile(sandbox.path("language/English.ini"),
                  "[Interface]\nFilterComboBox1->Filter=" + value + "\n");
        Run run(sandbox);
        QCOMPARE(run.form->FilterComboBox1->count(), entries);
        QCOMPARE(run.form->FileListBoxSource->Mask(), mask);
    }

    // The About box reloads the language file each time it opens; the second open picks up a file
    // written in between, for the box's link and for ButtonAdd alike.
    void theAboutBoxAppliesTheLanguageEachTime() {
        ProgramSandbox sandbox(true);
        Run run(sandbox);
        TFormMain& form = *run.form;
        form.MAbout->trigger();
        QCOMPARE(run.desktop.shownDialogs, QStringList{"About the program"});

        WriteFile(sandbox.path("language/English.ini"),
                  "[Interface]\nAboutBox->LabelSite->Caption=https://example.net/new\n"
                  "ButtonAdd->Caption=Queue\n");
        form.MAbout->trigger();
        QCOMPARE(run.desktop.shownDialogs.size(), 2);
        QCOMPARE(form.AboutBox->LabelSite->text(), QString("https://example.net/new"));
        QCOMPARE(form.ButtonAdd->text(), QString("Queue"));
        form.AboutBox->LabelSiteMouseDown();
        QCOMPARE(run.desktop.openedUrls, QStringList{"https://example.net/new"});
    }

    // Only http and https addresses with a host and no blanks are opened, and the scheme is
    // matched case-insensitively; any other text gives an error instead.
    void theLinkOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.org/lineshift/" << true;
        QTest::newRow("http upper case") << "HTTP://example.org" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("a path") << "/usr/bin/xterm" << false;
        QTest::newRow("a program") << "xterm" << false;
        QTest::newRow("other scheme") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("blank inside") << "https://example.org/a b" << false;
    }
    void theLinkOpensOnlyWebAddresses() {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        RecordingDesktop desktop;
        TAboutBox box(desktop);
        box.LabelSite->setText(text);
        // Even a right-button press on the label sends it to the desktop.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(box.LabelSite, &press);
        QCOMPARE(desktop.openedUrls, opens ? QStringList{text} : QStringList{});
        // What is not opened is not passed over in silence.
        QCOMPARE(desktop.errors.size(), opens ? 0 : 1);
    }

    // The link opens the program's own README when no web page is set, and an error box says
    // so when nothing could be opened, in the window's language.
    void theLinkOpensTheReadmeOrSaysWhyNot_data() {
        QTest::addColumn<QString>("site");  // the link's text; empty: the window's own
        QTest::addColumn<bool>("readme");   // the README stands beside the program
        QTest::addColumn<bool>("systemOpens");
        QTest::addColumn<bool>("opened");
        QTest::newRow("the README") << "" << true << true << true;
        QTest::newRow("no README") << "" << false << true << false;
        QTest::newRow("no handler for the README") << "" << true << false << false;
        QTest::newRow("no browser") << "https://example.net/" << true << false << false;
    }
    // With a web page named by the build, the link never starts out as the README, so there is
    // nothing to check.
    void theLinkOpensTheReadmeOrSaysWhyNot() {
        QFETCH(QString, site);
        QFETCH(bool, readme);
        QFETCH(bool, systemOpens);
        QFETCH(bool, opened);
        if (!QString(lineshift::build::kSite).isEmpty()) QSKIP("the build names a web page");
        ProgramSandbox sandbox(true);
        if (readme) WriteFile(sandbox.path("README.md"), "# Lineshift\n");
        Run run(sandbox);
        TFormMain& form = *run.form;
        // Switches to English so the error text below can be compared in English.
        form.MLangEnglishClick();
        const QString readmeAddress = "file://" + sandbox.folder() + "README.md";
        QCOMPARE(form.AboutBox->LabelSite->text(), readmeAddress);
        if (!site.isEmpty()) form.AboutBox->LabelSite->setText(site);
        const QString address = form.AboutBox->LabelSite->text();
        run.desktop.urlsOpen = systemOpens;
        form.AboutBox->LabelSiteMouseDown();
        // The open is attempted whenever the README exists, even if the system then fails; with no
        // README nothing reaches the desktop, and the error comes straight from the window.
        QCOMPARE(run.desktop.openedUrls.size(), readme ? 1 : 0);
        if (opened) {
            QCOMPARE(run.errors(), QStringList());
        } else {
            QCOMPARE(run.errors(), QStringList{"Cannot open " + address + '.'});
            QCOMPARE(run.desktop.errors[0].okText, QString("OK"));
        }
    }

    // Moving onto LabelTitle keeps the link red; only a move over Panel1 turns it blue again,
    // while the pointing-hand cursor stays.
    void theLinkTurnsRedOverItAndBlueOverThePanel() {
        RecordingDesktop desktop;
        TAboutBox box(desktop);
        QCOMPARE(SiteColor(box), QColor(Qt::blue));
        SendMouseMove(box.LabelSite);
        QCOMPARE(SiteColor(box), QColor(Qt::red));
        QCOMPARE(box.LabelSite->cursor().shape(), Qt::PointingHandCursor);
        SendMouseMove(box.LabelTitle);
        QCOMPARE(SiteColor(box), QColor(Qt::red));
        SendMouseMove(box.Panel1);
        QCOMPARE(SiteColor(box), QColor(Qt::blue));
        QCOMPARE(box.LabelSite->cursor().shape(), Qt::PointingHandCursor);
    }

    // Enter presses the default OK button; Esc closes the box as OK does.
    void enterAndEscCloseTheBox_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void enterAndEscCloseTheBox() {
        QFETCH(int, key);
        RecordingDesktop desktop;
        TAboutBox box(desktop);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Starting from Rejected shows that the key itself set the Accepted result.
        box.setResult(QDialog::Rejected);
        QTest::keyClick(&box, Qt::Key(key));
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    // The opener that starts but cannot open the address, or does not start at all, is told
    // in the error box, with the link and the reason, in the window's language.
    void theOpenersFailureIsShown_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no handler") << "xdg-open" << 3 << "xdg-open exited with status 3";
        QTest::newRow("failed") << "xdg-open" << 4 << "xdg-open exited with status 4";
        QTest::newRow("not started") << "xdg-open" << 0 << "Could not start xdg-open";
    }
    // openFailure makes the recording desktop report that failure; the error reads "Cannot open
    // <address>.", a newline, then the reason for that exit status or start failure.
    void theOpenersFailureIsShown() {
        QFETCH(QString, opener);
        QFETCH(int, exitStatus);
        QFETCH(QString, reason);
        ProgramSandbox sandbox(true);
        Run run(sandbox);
        TFormMain& form = *run.form;
        form.MLangEnglishClick();
        form.AboutBox->LabelSite->setText("https://example.net/");
        run.desktop.urlsOpen = false;
        run.desktop.openFailure = {opener, exitStatus};
        form.AboutBox->LabelSiteMouseDown();
        QCOMPARE(run.desktop.openedUrls, QStringList{"https://example.net/"});
        QCOMPARE(run.errors(), QStringList{"Cannot open https://example.net/.\n" + reason});
        QCOMPARE(run.desktop.errors[0].okText, QString("OK"));
    }

    // The system's opener is a program: its exit status says whether it could open the
    // address, and one that cannot be started says so too.
    void theDesktopTellsTheOpenersFailure_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("exits 1") << "/bin/false" << 1;
        QTest::newRow("missing") << "/nonexistent/xdg-open" << 0;
    }
    // /bin/false is started and exits with 1; a program that cannot be started reports exit status
    // 0.
    void theDesktopTellsTheOpenersFailure() {
        QFETCH(QString, opener);
        QFETCH(int, exitStatus);
        lineshift::widgets::QtDesktop desktop(opener);
        QEventLoop loop;
        std::optional<lineshift::widgets::OpenFailure> failure;
        desktop.OpenUrl("https://example.net/", [&](const lineshift::widgets::OpenFailure& f) {
            failure = f;
            loop.quit();
        });
        // The callback may already have run during OpenUrl; only when it has not is the loop run
        // until it quits.
        if (!failure) loop.exec();  // the opener's end is told through the event loop
        QVERIFY(failure);
        QCOMPARE(failure->opener, opener);
        QCOMPARE(failure->exitStatus, exitStatus);
    }

    // Checks the box's fixed geometry and its default texts before any language is applied; the
    // title is product name, a blank and version.
    void aboutBoxLayout() {
        RecordingDesktop desktop;
        TAboutBox box(desktop);
        QCOMPARE(box.size(), QSize(328, 161));
        QCOMPARE(box.windowTitle(), QString("关于程序"));
        QCOMPARE(box.Panel1->geometry(), QRect(8, 8, 313, 145));
        QCOMPARE(box.LabelSite->geometry(), QRect(8, 80, 293, 13));
        QCOMPARE(box.OKButton->geometry(), QRect(119, 116, 74, 25));
        QCOMPARE(box.OKButton->text(), QString("确定"));
        QVERIFY(box.OKButton->isDefault());
        QCOMPARE(box.LabelTitle->text(),
                 QString(lineshift::build::kProductName) + ' ' + lineshift::build::kVersion);
        QVERIFY(box.LabelTitle->font().bold());
        QVERIFY(box.LabelSite->font().underline());
        QVERIFY(!box.ProgramIcon->pixmap().isNull());
    }
};

QTEST_MAIN(SettingsLanguageTest)
#include "settings_language_test.moc"
