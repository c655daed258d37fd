// The "Readable text (UTF-8)" item of the Settings menu: its caption, the settings file that
// keeps it, and the conversions it changes.

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/form_main.h"
#include "convert/run.h"
#include "convert/steps.h"
#include "tests/gui/program_sandbox.h"
#include "tests/gui/test_files.h"
#include "tests/gui/window_fixture.h"
#include "widgets/folder_edit.h"
#include "widgets/names.h"

using lineshift::test::ProgramSandbox;
using lineshift::test::ReadFile;
using lineshift::test::WindowRun;
using lineshift::test::WriteFile;

namespace {

// A page whose literal and readable texts differ: a minified paragraph run, an entity the
// literal rules keep, a script and a stray ">".
constexpr const char* kPage =
    "<p>one</p><p>two&eacute;</p><script>if (a > b) x();</script><p>3 > 2</p>\n";

// What `lineshift-cli` writes for kPage, with --readable or without.
QByteArray TextOf(bool readable) {
    lineshift::OptionalSteps steps;
    if (readable) lineshift::TurnOnReadable(steps);
    lineshift::ConversionState state;
    std::string text;
    const bool written = lineshift::ConvertBuffer(
        kPage, lineshift::OptionsFor(lineshift::Direction::HtmlToText, "page.html", "", "", steps),
        state, [&text](std::string_view bytes) {
            text.append(bytes);
            return true;
        });
    return written ? QByteArray::fromStdString(text) : QByteArray("<failed>");
}

}  // namespace

class ReadableTextTest : public QObject {
    Q_OBJECT

private slots:
    // The last item of the Settings menu, checkable and off, in the window's language.
    void theMenuItem_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("caption");
        QTest::newRow("built-in") << false << QString::fromUtf8("可读文本 (UTF-8)(&R)");
        QTest::newRow("English") << true << "&Readable text (UTF-8)";
    }
    void theMenuItem() {
        QFETCH(bool, english);
        QFETCH(QString, caption);
        ProgramSandbox sandbox(english);
        WindowRun run(sandbox);
        TFormMain& form = *run.form;
        if (english) form.MLangEnglishClick();
        QCOMPARE(form.MSettings->actions().last(), form.MReadable);
        QCOMPARE(form.MReadable->text(), caption);
        QVERIFY(form.MReadable->isCheckable());
        QVERIFY(!form.MReadable->isChecked());
        QCOMPARE(run.errors(), QStringList());
    }

    // The choice is read at start and written at exit beside the language; a file that never
    // held it means off, and stays as it was while the item stays off.
    void theSettingsFileKeepsTheChoice_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("checkedAtStart");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QByteArray>("after");
        const QByteArray folders = "[Configuration]\r\nSource Folder=%F\r\nResult Folder=%F\r\n";
        const QByteArray old = "[Options]\r\nLanguage=English\r\n" + folders;
        QTest::newRow("old file, left off") << old << false << false << old;
        QTest::newRow("old file, turned on")
            << old << false << true << "[Options]\r\nLanguage=English\r\nReadable=1\r\n" + folders;
        QTest::newRow("stored on, left on")
            << "[Options]\r\nLanguage=English\r\nReadable=1\r\n" + folders << true << false
            << "[Options]\r\nLanguage=English\r\nReadable=1\r\n" + folders;
        QTest::newRow("stored on, turned off")
            << "[Options]\r\nLanguage=English\r\nReadable=1\r\n" + folders << true << true
            << "[Options]\r\nLanguage=English\r\nReadable=0\r\n" + folders;
        QTest::newRow("a value other than 1 is off")
            << "[Options]\r\nLanguage=English\r\nReadable=yes\r\n" + folders << false << false
            << "[Options]\r\nLanguage=English\r\nReadable=0\r\n" + folders;
        QTest::newRow("no file, turned on")
            << QByteArray() << false << true
            << "[Options]\r\nLanguage=English\r\nReadable=1\r\n" + folders;
    }
    void theSettingsFileKeepsTheChoice() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, checkedAtStart);
        QFETCH(bool, click);
        QFETCH(QByteArray, after);
        ProgramSandbox sandbox;
        const QByteArray folder = sandbox.folder().toUtf8();
        if (!stored.isEmpty()) {
            WriteFile(sandbox.settingsFile(), QByteArray(stored).replace("%F", folder));
        }
        {
            WindowRun run(sandbox);
            QCOMPARE(run.form->MReadable->isChecked(), checkedAtStart);
            if (click) run.form->MReadable->trigger();
            QCOMPARE(run.form->MReadable->isChecked(), checkedAtStart != click);
        }
        QCOMPARE(ReadFile(sandbox.settingsFile()), after.replace("%F", folder));
    }

    // On, HTML to text converts as `lineshift-cli --readable` does; off, as ever. Text to
    // HTML makes the same page either way.
    void conversions_data() {
        QTest::addColumn<bool>("readable");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void conversions() {
        QFETCH(bool, readable);
        QVERIFY(TextOf(true) != TextOf(false));
        ProgramSandbox sandbox;
        WriteFile(sandbox.path("src/page.html"), kPage);
        WriteFile(sandbox.path("src/notes.txt"), "a < b\r\n");
        WindowRun run(sandbox);
        TFormMain& form = *run.form;
        form.MReadable->setChecked(readable);
        form.EditSourceFolder->SetBytes(QFile::encodeName(sandbox.path("src")) + '/');
        form.EditResultFolder->SetBytes(QFile::encodeName(sandbox.path("out")) + '/');
        WriteFile(sandbox.path("out/.keep"), "");

        form.ListBoxConvert->addItem(lineshift::widgets::NameItem("page.html"));
        form.ButtonConvert->click();
        QCOMPARE(ReadFile(sandbox.path("out/page.txt")), TextOf(readable));

        form.ListBoxConvert->clear();
        form.ListBoxConvert->addItem(lineshift::widgets::NameItem("notes.txt"));
        form.RadioGroupConvertOptionsItems[1]->setChecked(true);
        form.ButtonConvert->click();
        const QByteArray page = ReadFile(sandbox.path("out/notes.html"));
        form.MReadable->setChecked(!readable);
        form.ButtonConvert->click();
        QCOMPARE(ReadFile(sandbox.path("out/notes.html")), page);
        QVERIFY(page.contains("a < b"));  // the literal page: no escaping
        QCOMPARE(run.errors(), QStringList());
    }
};

QTEST_MAIN(ReadableTextTest)
#include "readable_text_test.moc"
