/*
 * Checks the texts of the window's error boxes in each language source: built-in, the shipped
 * English file, and an English file that holds only captions. Make builds each error as the part
 * of the program that raises it. EnglishWindow gives every test a sandbox and a started window
 * switched to English. The table test passes each error through ErrorReport with the form's
 * MessageTexts. The run tests click Convert and read what the RecordingDesktop recorded. The
 * unreadable-folder case, when run as root, starts this same binary again as user 65534 and takes
 * its exit status.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/error_report.h"
#include "app/form_main.h"
#include "convert/errors.h"
#include "platform/ini_file.h"
#include "tests/gui/program_sandbox.h"
#include "tests/gui/test_files.h"
#include "tests/gui/window_fixture.h"
#include "widgets/folder_edit.h"
#include "widgets/io_error.h"
#include "widgets/names.h"

using lineshift::ConvertError;
using lineshift::test::ProgramSandbox;
using lineshift::test::WindowRun;
using lineshift::test::WriteFile;

namespace {

// Where the window's texts come from.
enum class Language {
    BuiltIn,       // no language file at all
    English,       // the shipped English.ini
    CaptionsOnly,  // an English.ini that knows only captions
};

// The errors the window can report, each built as the part of the program that raises it.
enum class Error {
    CannotOpen,
    CannotCreate,
    StreamWrite,
    OverwriteSource,
    FolderMissing,
    FolderDenied,
    SettingsWrite,
};

// The result is owned through std::exception, so ErrorReport receives a base reference and must
// work out the kind by itself. OverwriteSource and SettingsWrite drop errorNumber. The two folder
// errors drop path, and their first argument is passed unchanged.
std::unique_ptr<std::exception> Make(Error error, const std::string& path, int errorNumber) {
    switch (error) {
        case Error::CannotOpen:
            return std::make_unique<ConvertError>(ConvertError::Kind::CannotOpen, path,
                                                  errorNumber);
        case Error::CannotCreate:
            return std::make_unique<ConvertError>(ConvertError::Kind::CannotCreate, path,
                                                  errorNumber);
        case Error::StreamWrite:
            return std::make_unique<ConvertError>(ConvertError::Kind::StreamWrite, path,
                                                  errorNumber);
        case Error::OverwriteSource:
            return std::make_unique<ConvertError>(ConvertError::Kind::OverwriteSource, path, 0);
        case Error::FolderMissing:
            return std::make_unique<lineshift::widgets::IoError>(2, errorNumber);
        case Error::FolderDenied:
            return std::make_unique<lineshift::widgets::IoError>(5, errorNumber);
        case Error::SettingsWrite:
            return std::make_unique<lineshift::platform::IniWriteError>("无法写到" + path);
    }
    // Reached only for a value that is none of the enumerators.
    return nullptr;
}

// A started window whose language is English, with the language files `language` asks for.
struct EnglishWindow {
    // The sandbox gets true only for Language::English. For CaptionsOnly, the sandbox's
    // English.ini is written before WindowRun starts, so start-up reads a file that has an
    // [Interface] section and nothing else.
    explicit EnglishWindow(Language language) : sandbox(language == Language::English) {
        if (language == Language::CaptionsOnly) {
            WriteFile(sandbox.path("language/English.ini"),
                      "[Interface]\r\nButtonAdd->Caption=Add\r\n");
        }
        run = std::make_unique<WindowRun>(sandbox);
        // Runs in every mode. With no English file, or one without message texts, the rows below
        // expect the built-in texts.
        run->form->MLangEnglishClick();
    }
    // Declared before run, so it is constructed first and destroyed after the window that uses it.
    ProgramSandbox sandbox;
    std::unique_ptr<WindowRun> run;
};

// An error number no system names.
constexpr int kUnknownError = 4000;

// The system's own text for `errorNumber`, as the user's locale words it. It is words, never
// the bare number.
QString SystemText(int errorNumber) {
    // strerror follows the C locale, and QString::fromLocal8Bit decodes it. A text that contains
    // the number (such as an "Unknown error N" form) stops the whole test. The EXDEV and ENOTDIR
    // rows depend on real words here.
    QString text = QString::fromLocal8Bit(std::strerror(errorNumber));
    if (text.contains(QString::number(errorNumber))) qFatal("no system text for %d", errorNumber);
    return text;
}

}  // namespace

// Needed so addColumn and QFETCH can carry the two enums through the data table.
Q_DECLARE_METATYPE(Language)
Q_DECLARE_METATYPE(Error)

class MessagesTest : public QObject {
    Q_OBJECT

private slots:
    // Each message in the chosen language, its path with single separators, and under it the
    // system's reason.
    void messagesFollowTheLanguage_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<Error>("error");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("errorNumber");
        QTest::addColumn<QString>("report");

        // The double separator must be collapsed to one in the report, as every row with "//"
        // shows.
        const QByteArray doubled = "/data/src2//hello.html";
        // BuiltIn and CaptionsOnly expect the same built-in texts: a file with only captions does
        // not change the messages.
        for (const Language builtIn : {Language::BuiltIn, Language::CaptionsOnly}) {
            const char* name = builtIn == Language::BuiltIn ? "built-in" : "captions only";
            // The mode prefix keeps row names unique across both passes of the loop. The
            // qPrintable temporary lives until newRow returns.
            auto row = [&](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(QString("%1: %2").arg(name, what)));
            };
            row("source gone") << builtIn << Error::CannotOpen << doubled << ENOENT
                               << "不能打开文件 /data/src2/hello.html.\n没有那个文件或目录";
            row("read-only folder")
                << builtIn << Error::CannotCreate << QByteArray("/out/hello.txt") << EACCES
                << "不能创建文件 /out/hello.txt.\n权限不够";
            row("disk full") << builtIn << Error::StreamWrite << QByteArray("/out//a.txt") << ENOSPC
                             << "数据流写入错误 /out/a.txt.\n设备上没有空间";
            row("folder missing") << builtIn << Error::FolderMissing << QByteArray() << ENOENT
                                  << "没有找到文件.\n没有那个文件或目录";
            // EXDEV has no text of the program's own, so the second line is the system's wording.
            row("uncommon cause") << builtIn << Error::CannotOpen << QByteArray("/a.htm") << EXDEV
                                  << "不能打开文件 /a.htm.\n" + SystemText(EXDEV);
            // With no system words for the number, the report falls back to a fixed phrase
            // followed by the number.
            row("unknown error number")
                << builtIn << Error::CannotOpen << QByteArray("/a.htm") << kUnknownError
                << QString("不能打开文件 /a.htm.\n系统错误 %1").arg(kUnknownError);
        }
        const Language en = Language::English;
        QTest::newRow("English: source gone")
            << en << Error::CannotOpen << doubled << ENOENT
            << "Cannot open file /data/src2/hello.html.\nNo such file or folder";
        QTest::newRow("English: permission denied")
            << en << Error::CannotCreate << QByteArray("/out//hello.txt") << EACCES
            << "Cannot create file /out/hello.txt.\nPermission denied";
        QTest::newRow("English: read-only file system")
            << en << Error::CannotCreate << QByteArray("/ro/a.txt") << EROFS
            << "Cannot create file /ro/a.txt.\nRead-only file system";
        QTest::newRow("English: disk full")
            << en << Error::StreamWrite << QByteArray("/out/a.txt") << ENOSPC
            << "Stream write error /out/a.txt.\nNo space left on the device";
        QTest::newRow("English: quota")
            << en << Error::StreamWrite << QByteArray("/out/a.txt") << EDQUOT
            << "Stream write error /out/a.txt.\nDisk quota exceeded";
        QTest::newRow("English: a folder") << en << Error::CannotOpen << QByteArray("/in/x.htm")
                                           << EISDIR << "Cannot open file /in/x.htm.\nIs a folder";
        QTest::newRow("English: name too long")
            << en << Error::CannotOpen << QByteArray("/in/long") << ENAMETOOLONG
            << "Cannot open file /in/long.\nFile name too long";
        QTest::newRow("English: input/output")
            << en << Error::CannotOpen << QByteArray("/in/x.htm") << EIO
            << "Cannot open file /in/x.htm.\nInput/output error";
        QTest::newRow("English: uncommon cause")
            << en << Error::CannotOpen << QByteArray("/in/x.htm") << EXDEV
            << "Cannot open file /in/x.htm.\n" + SystemText(EXDEV);
        QTest::newRow("English: not a folder")
            << en << Error::CannotCreate << QByteArray("/out/a.txt") << ENOTDIR
            << "Cannot create file /out/a.txt.\n" + SystemText(ENOTDIR);
        QTest::newRow("English: unknown error number")
            << en << Error::CannotOpen << QByteArray("/in/x.htm") << kUnknownError
            << QString("Cannot open file /in/x.htm.\nSystem error %1").arg(kUnknownError);
        // With errorNumber 0, the report has no second line.
        QTest::newRow("English: no reason")
            << en << Error::OverwriteSource << QByteArray("/in//a.html") << 0
            << "Cannot overwrite the source file /in/a.html.";
        QTest::newRow("English: folder denied")
            << en << Error::FolderDenied << QByteArray() << EACCES
            << "File access denied.\nPermission denied";
        // Make drops errorNumber here, so the "No such file or folder" line cannot come from it.
        // It is derived inside ErrorReport from the IniWriteError itself.
        QTest::newRow("English: settings")
            << en << Error::SettingsWrite << QByteArray("/nowhere/at/all/lineshift.ini") << 0
            << "Unable to write to /nowhere/at/all/lineshift.ini.\n"
               "No such file or folder";
    }
    void messagesFollowTheLanguage() {
        QFETCH(Language, language);
        QFETCH(Error, error);
        QFETCH(QByteArray, path);
        QFETCH(int, errorNumber);
        QFETCH(QString, report);
        // MessageTexts belongs to the form, so a window in the row's language is needed even
        // though nothing is clicked.
        EnglishWindow window(language);
        const auto raised = Make(error, path.toStdString(), errorNumber);
        // Make returns non-null for every enumerator, so the dereference holds for all rows.
        QCOMPARE(lineshift::app::ErrorReport(window.run->form->MessageTexts, *raised), report);
    }

    // A run that meets a source deleted after it was listed reports it in English, with the
    // box's button in English too; back in Chinese, the texts are the built-in ones again.
    void aRunReportsInTheChosenLanguage() {
        EnglishWindow window(Language::English);
        TFormMain& form = *window.run->form;
        const QString src = window.sandbox.path("src2");
        WriteFile(src + "/hello.html", "<p>hi</p>\n");
        // Both folders are stored with a trailing separator. The expected message joins the folder
        // and the name with exactly one '/'.
        form.EditSourceFolder->SetBytes(QFile::encodeName(src) + '/');
        form.EditResultFolder->SetBytes(QFile::encodeName(window.sandbox.path("out")) + '/');
        QDir().mkpath(window.sandbox.path("out"));
        // The name goes straight into the list to convert. Removing the file afterwards makes
        // opening fail with ENOENT at run time, not while listing.
        form.ListBoxConvert->addItem(lineshift::widgets::NameItem("hello.html"));
        QVERIFY(QFile::remove(src + "/hello.html"));

        form.ButtonConvert->click();
        QCOMPARE(window.run->desktop.errors.size(), 1);
        QCOMPARE(window.run->desktop.errors[0].message,
                 "Cannot open file " + src + "/hello.html.\nNo such file or folder");
        // The button text of the box follows the language too, not only the message.
        QCOMPARE(window.run->desktop.errors[0].okText, QString("OK"));

        // After this switch, the expected texts and button are the built-in Chinese ones.
        form.MLangRussianClick();
        form.ButtonConvert->click();
        // Each click adds exactly one recorded error, so the count goes from 1 to 2.
        QCOMPARE(window.run->desktop.errors.size(), 2);
        QCOMPARE(window.run->desktop.errors[1].message,
                 QString::fromUtf8("不能打开文件 ") + src + "/hello.html.\n没有那个文件或目录");
        QCOMPARE(window.run->desktop.errors[1].okText, QString::fromUtf8("确定"));
    }

    // A result folder that has become a file, and a source file that cannot be read: the box
    // names the file that failed, with the system's reason in words.
    void aRunNamesTheFileThatFailed_data() {
        QTest::addColumn<bool>("resultIsFile");
        QTest::addColumn<int>("errorNumber");
        QTest::newRow("result folder is a file") << true << int(ENOTDIR);
        QTest::newRow("source is a folder") << false << int(EISDIR);
    }
    // errorNumber is used only when the result folder is a file. In the other case the expected
    // reason has its own English wording.
    void aRunNamesTheFileThatFailed() {
        QFETCH(bool, resultIsFile);
        QFETCH(int, errorNumber);
        EnglishWindow window(Language::English);
        TFormMain& form = *window.run->form;
        const QString src = window.sandbox.path("src");
        const QString out = window.sandbox.path("out");
        if (resultIsFile) {
            WriteFile(src + "/hello.html", "<p>hi</p>\n");
            // A plain file where the result folder should be: creating out/hello.txt fails with
            // ENOTDIR, whose text comes from the system.
            WriteFile(out, "not a folder\n");
        } else {
            // The source name is a directory, so opening it fails with EISDIR.
            QVERIFY(QDir().mkpath(src + "/hello.html"));
            QVERIFY(QDir().mkpath(out));
        }
        form.EditSourceFolder->SetBytes(QFile::encodeName(src) + '/');
        form.EditResultFolder->SetBytes(QFile::encodeName(out) + '/');
        form.ListBoxConvert->addItem(lineshift::widgets::NameItem("hello.html"));

        form.ButtonConvert->click();
        const QString expected =
            resultIsFile ? "Cannot create file " + out + "/hello.txt.\n" + SystemText(errorNumber)
                         : "Cannot open file " + src + "/hello.html.\nIs a folder";
        QCOMPARE(window.run->errors(), QStringList{expected});
    }

    // A stored source folder that exists but may not be entered is reported while the
    // settings are read, before the captions are applied, and still in the stored language.
    // Root enters any folder, so this runs as user 65534.
    void aFolderThatCannotBeEnteredAtStartIsReportedInTheStoredLanguage() {
        // Root can enter any folder, so the locked folder would not fail. The test is run again
        // below in a child process without root.
        if (::geteuid() == 0) {
            // The language files, where user 65534 can read them.
            QTemporaryDir languages;
            QVERIFY(languages.isValid());
            // Owner rwx and others r-x, so user 65534 can enter the folder and read the copies.
            QVERIFY(QFile::setPermissions(languages.path(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther));
            for (const char* name : {"English.ini", "Russian.ini"}) {
                const QString copy = languages.filePath(QString::fromUtf8(name));
                QVERIFY(QFile::copy(ProgramSandbox::LanguageDir() + '/' + name, copy));
                // Read-only for owner and others. The child only needs to read them.
                QVERIFY(
                    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadOther));
            }
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Passed to the child so it can find language files that user 65534 can read.
            environment.insert("LINESHIFT_TEST_LANGUAGE_DIR", languages.path());
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // The child runs only this test function, under uid/gid 65534 with no extra groups.
            child.start("/usr/bin/setpriv",
                        {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                         QCoreApplication::applicationFilePath(), QTest::currentTestFunction()});
            // No timeout. If setpriv cannot be started at all, the test is skipped, not failed.
            if (!child.waitForStarted(-1)) QSKIP("setpriv (util-linux) cannot be started");
            QVERIFY(child.waitForFinished(-1));
            const QByteArray output = child.readAll();
            // Exit codes 126 and 127 mean the child never ran the test, so the test is skipped
            // with its output.
            if (child.exitStatus() == QProcess::NormalExit &&
                (child.exitCode() == 126 || child.exitCode() == 127)) {
                QSKIP(qPrintable("cannot run as user 65534: " + QString::fromUtf8(output)));
            }
            // Any other failure shows the child's merged output as the reason.
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     output.constData());
            // The parent checks nothing more itself. The child did the real checks.
            return;
        }
        ProgramSandbox sandbox(true);
        const QString locked = sandbox.path("locked/");
        QVERIFY(QDir().mkpath(locked));
        // No permissions at all, so entering the folder fails with EACCES even for its owner.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        // The settings store English and the locked folder, so the error is met while reading
        // settings, before any captions are applied.
        WriteFile(sandbox.settingsFile(),
                  "[Options]\nLanguage=English\n[Configuration]\nSource Folder=" +
                      QFile::encodeName(locked) + "\n");
        WindowRun run(sandbox);
        QCOMPARE(run.errors(), QStringList{"File access denied.\nPermission denied"});
        // "OK" in English shows the box already used the stored language, though the captions were
        // not yet applied.
        QCOMPARE(run.desktop.errors[0].okText, QString("OK"));
        // Gives the owner access back so the locked folder can be removed afterwards.
        QFile::setPermissions(
            locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
