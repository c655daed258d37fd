/*
 * Checks what the main window does with its settings file when a regular file, a symbolic link, a
 * named pipe or a link to a device stands at that path. Each row of startAndExit_data describes
 * one case. startAndExit builds that case in a ProgramSandbox, constructs and starts a TFormMain,
 * and destroys it to cause the exit-time write. It then compares the language read at start, the
 * errors RecordingDesktop recorded, the type and mode left at the path, and the bytes now there.
 * Rows that rely on permission bits rerun in a child under another user when the test runs as
 * root.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "app/form_main.h"
#include "tests/gui/program_sandbox.h"
#include "tests/gui/recording_desktop.h"
#include "tests/gui/test_files.h"

using lineshift::test::ProgramSandbox;
using lineshift::test::ReadFile;
using lineshift::test::RecordingDesktop;
using lineshift::test::WriteFile;

namespace {

// CRLF line ends and a section the program does not own; the rows expect these bytes either
// untouched or with kFolders appended after them.
constexpr char kStored[] = "[Options]\r\nLanguage=Russian\r\n[Mine]\r\nkeep=1\r\n";
// The configuration section the exit write appends; startAndExit replaces each %F with
// sandbox.folder() before comparing.
constexpr char kFolders[] = "[Configuration]\r\nSource Folder=%F\r\nResult Folder=%F\r\n";

}  // namespace

// The settings file as the window finds it at start and leaves it at exit, whatever stands
// under its name.
class SettingsFileTest : public QObject {
    Q_OBJECT

private slots:
    void startAndExit_data() {
        QTest::addColumn<QString>("kind");  // file, link, pipe or device
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("unprivileged");  // root would read and write it anyway
        QTest::addColumn<QString>("language");   // LanguageName after start
        QTest::addColumn<bool>("exitError");     // exit reports "无法写到<path>"
        QTest::addColumn<QString>("reason");     // the report's reason line, if any
        QTest::addColumn<QByteArray>("after");   // the bytes left; %F the program's folder

        const QByteArray stored(kStored);
        // Mode 0200 denies reading, so start falls back to English; exit reports an error with an
        // empty reason, and the stored bytes stay as they were.
        QTest::newRow("unreadable")
            << "file" << 0200 << stored << true << "English" << true << "" << stored;
        // Mode 0444 allows reading, so Russian is read; the exit report ends with a reason line
        // after the path's period.
        QTest::newRow("read-only")
            << "file" << 0444 << stored << true << "Russian" << true << "\n权限不够" << stored;
        // Expects the write to go through the link to its target, which keeps the stored bytes
        // with kFolders appended, while the path itself stays a link.
        QTest::newRow("link") << "link" << 0644 << stored << false << "Russian" << false << ""
                              << stored + kFolders;
        // Expects the byte-order mark not to hide the [Options] section: German is read, and the
        // mark stays at the front of the file written back.
        const QByteArray marked("\xEF\xBB\xBF[Options]\r\nLanguage=German\r\n");
        QTest::newRow("byte-order mark")
            << "file" << 0644 << marked << false << "German" << false << "" << marked + kFolders;
        // An empty "after" skips the content check; only the type left at the path is checked for
        // a pipe.
        QTest::newRow("pipe") << "pipe" << 0 << QByteArray() << false << "English" << true << ""
                              << QByteArray();
        // Settings go only into a regular file: a device is refused like a pipe.
        QTest::newRow("link to a device")
            << "device" << 0 << QByteArray() << false << "English" << true << "" << QByteArray();
    }

    void startAndExit() {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(QByteArray, stored);
        QFETCH(bool, unprivileged);
        QFETCH(QString, language);
        QFETCH(bool, exitError);
        QFETCH(QString, reason);
        QFETCH(QByteArray, after);
        // Root ignores permission bits, so the permission rows would not show what they test.
        if (unprivileged && ::geteuid() == 0) {
            RunAsAnotherUser();
            return;
        }

        ProgramSandbox sandbox;
        QVERIFY(sandbox.isValid());
        const QString settings = sandbox.settingsFile();
        const QByteArray settingsPath = QFile::encodeName(settings);
        if (kind == "file") {
            WriteFile(settings, stored);
            // Set after WriteFile, which needs write access to create the file.
            QCOMPARE(::chmod(settingsPath.constData(), static_cast<mode_t>(mode)), 0);
        } else if (kind == "link") {
            WriteFile(sandbox.path("real/settings.ini"), stored);
            // A relative target resolves against the link's own folder, so the link points inside
            // the sandbox.
            QCOMPARE(::symlink("real/settings.ini", settingsPath.constData()), 0);
        } else if (kind == "pipe") {
            QCOMPARE(::mkfifo(settingsPath.constData(), 0600), 0);
        } else {
            QCOMPARE(::symlink("/dev/zero", settingsPath.constData()), 0);
        }

        RecordingDesktop desktop;
        {
            TFormMain form(desktop, sandbox.programFile());
            form.Start();
            QCOMPARE(form.LanguageName, language);
            // Start itself reports nothing in any row, even when it cannot read the file.
            QCOMPARE(desktop.errors.size(), 0);
        }
        QStringList errors;
        for (const auto& e : desktop.errors) errors << e.message;
        // For the read-only row the expected text is the prefix, the path, '.', then the newline
        // and reason.
        QCOMPARE(errors,
                 exitError ? QStringList{"无法写到" + settings + '.' + reason} : QStringList{});

        struct stat st {};
        // lstat, not stat, so the link itself is examined rather than what it points to.
        QCOMPARE(::lstat(settingsPath.constData(), &st), 0);
        if (kind == "link" || kind == "device") QVERIFY(S_ISLNK(st.st_mode));
        if (kind == "pipe") QVERIFY(S_ISFIFO(st.st_mode));
        if (kind == "file") {
            // 07777 drops the file-type bits, so this checks that exit left the permission bits as
            // set.
            QCOMPARE(static_cast<int>(st.st_mode & 07777), mode);
            ::chmod(settingsPath.constData(), 0600);  // so that this test can read it back
        }
        // ReadFile reads through the link, so the link row compares its target's contents.
        if (!after.isEmpty()) {
            QCOMPARE(ReadFile(settings),
                     QByteArray(after).replace("%F", sandbox.folder().toUtf8()));
        }
    }

private:
    // Runs the current row again in a child as user 65534, where permissions count.
    void RunAsAnotherUser() {
        // The "function:tag" argument makes the child run just this row.
        const QString row = QString("startAndExit:") + QTest::currentDataTag();
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Sets real and effective user and group to 65534 and drops supplementary groups; "--"
        // ends setpriv's own options.
        child.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                         QCoreApplication::applicationFilePath(), row});
        if (!child.waitForStarted(-1)) QSKIP("setpriv (util-linux) cannot be started");
        QVERIFY(child.waitForFinished(-1));
        const QByteArray output = child.readAll();
        // setpriv's own failures: the program could not be run (126) or found (127).
        if (child.exitStatus() == QProcess::NormalExit &&
            (child.exitCode() == 126 || child.exitCode() == 127)) {
            QSKIP(qPrintable("cannot run as user 65534: " + QString::fromUtf8(output)));
        }
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        // Looking for the PASS line confirms the named row really ran and passed in the child, not
        // just that it exited with 0.
        QVERIFY2(output.contains("PASS   : SettingsFileTest::startAndExit(" +
                                 QByteArray(QTest::currentDataTag()) + ")"),
                 output.constData());
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsFileTest)
#include "settings_file_test.moc"
