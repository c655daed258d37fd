// Input made while a conversion run works, through a real X server (the test runs under
// Xvfb: QT_QPA_PLATFORM=xcb). The window system holds the clicks and the close request that
// arrive during the run; they must take effect as soon as the run has ended, in the order
// they were made, without waiting for another event.

#include <xcb/xcb.h>

#include <cstdlib>

#include <QGuiApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/form_main.h"
#include "tests/gui/program_sandbox.h"
#include "tests/gui/test_files.h"
#include "tests/gui/window_fixture.h"

using lineshift::test::ProgramSandbox;
using lineshift::test::WindowRun;
using lineshift::test::WriteFile;

namespace {

constexpr int kPages = 200;

// Runs `program` to its end; false when it did not start or failed.
bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A round trip to the X server over the window's own connection: every event the server
// made for the window before it is in the connection's queue when this returns.
void SyncWithServer() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11);
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

class RunInputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != u"xcb") {
            QSKIP("needs an X server (QT_QPA_PLATFORM=xcb, under Xvfb)");
        }
    }

    // What the user did during the run, and what the window shows once the loop has had one
    // turn after it.
    void inputDuringARunActsRightAfterIt_data() {
        QTest::addColumn<bool>("clickRemoveAll");
        QTest::addColumn<bool>("close");
        QTest::newRow("Remove all") << true << false;
        QTest::newRow("close button") << false << true;
        QTest::newRow("Remove all, then the close button") << true << true;
    }
    void inputDuringARunActsRightAfterIt() {
        QFETCH(bool, clickRemoveAll);
        QFETCH(bool, close);
        ProgramSandbox sandbox;
        for (int i = 0; i < kPages; ++i) {
            WriteFile(sandbox.path(QString("page%1.html").arg(i)), "<p>page</p>\n");
        }
        WindowRun run(sandbox);
        TFormMain& form = *run.form;
        form.ButtonAddAll->click();
        QCOMPARE(form.ListBoxConvert->count(), kPages);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString window = QString::number(form.winId());

        // Made now, read by the window only inside the run: the run's last repaint takes the
        // waiting events off the connection and holds the input among them.
        if (clickRemoveAll) {
            const QPoint at =
                form.ButtonRemoveAll->mapTo(&form, form.ButtonRemoveAll->rect().center());
            QVERIFY(
                Run("xdotool", {"mousemove", "--sync", "--window", window, QString::number(at.x()),
                                QString::number(at.y()), "click", "1"}));
        }
        if (close) {
            QVERIFY(Run("/usr/bin/python3",
                        {QStringLiteral(LINESHIFT_TEST_GUI_DIR "/close_window.py"), window}));
        }
        SyncWithServer();
        form.ButtonConvert->click();
        QVERIFY(QFile::exists(sandbox.path(QString("page%1.txt").arg(kPages - 1))));
        QCOMPARE(form.ListBoxConvert->count(), kPages);
        QVERIFY(form.isVisible());

        // One turn of the loop, with no new event from the window system.
        QCoreApplication::processEvents();
        QCOMPARE(form.ListBoxConvert->count(), clickRemoveAll ? 0 : kPages);
        QCOMPARE(form.isVisible(), !close);
        QCOMPARE(run.errors(), QStringList());
    }
};

QTEST_MAIN(RunInputTest)
#include "run_input_test.moc"
