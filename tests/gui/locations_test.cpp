#include "app/locations.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/form_main.h"
#include "tests/gui/recording_desktop.h"
#include "tests/gui/test_files.h"
#include "widgets/file_list_box.h"
#include "widgets/folder_edit.h"

using lineshift::test::ReadFile;
using lineshift::test::RecordingDesktop;
using lineshift::test::WriteFile;

namespace {

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A prefix the program is installed under (prefix/bin/lineshift), and the user's and the
// system's configuration and data folders, all private to one test. The XDG variables point
// into it while it lives.
class Installation {
public:
    Installation() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"}) {
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        }
        QDir().mkpath(path("prefix/bin"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("home-data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("system-data")));
        QDir().mkpath(path("home"));
        qputenv("HOME", QFile::encodeName(path("home")));
    }
    ~Installation() {
        for (const Saved& s : m_saved) {
            if (s.set) {
                qputenv(s.name, s.value);
            } else {
                qunsetenv(s.name);
            }
        }
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString programFile() const { return path("prefix/bin/lineshift"); }
    QString programFolder() const { return path("prefix/bin/"); }
    QString userSettings() const { return path("config/lineshift/lineshift.ini"); }
    QString home() const { return path("home/"); }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir m_dir;
    std::vector<Saved> m_saved;
};

}  // namespace

class LocationsTest : public QObject {
    Q_OBJECT

private slots:
    // What in the program's folder makes it portable, and where each kind then keeps things.
    void theProgramFolderDecides_data() {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("portable");
        QTest::newRow("language folder") << "language/" << true;
        QTest::newRow("settings file") << "lineshift.ini" << true;
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a file named language") << "language" << false;
        QTest::newRow("another program's settings") << "other.ini" << false;
    }
    void theProgramFolderDecides() {
        QFETCH(QString, marker);
        QFETCH(bool, portable);
        Installation installed;
        if (marker.endsWith('/')) {
            QVERIFY(QDir().mkpath(installed.programFolder() + marker));
        } else if (!marker.isEmpty()) {
            WriteFile(installed.programFolder() + marker, "");
        }
        const std::string program = Bytes(installed.programFile());
        QCOMPARE(lineshift::app::RunsPortable(program), portable);
        const QString settings = QFile::decodeName(lineshift::app::SettingsFile(program).c_str());
        const QString language =
            QFile::decodeName(lineshift::app::LanguageFile(program, "English").c_str());
        if (portable) {
            QCOMPARE(settings, installed.programFolder() + "lineshift.ini");
            QCOMPARE(language, installed.programFolder() + "language/English.ini");
            QVERIFY(!QFile::exists(installed.path("config/lineshift")));
        } else {
            QCOMPARE(settings, installed.userSettings());
            QVERIFY(QFileInfo(installed.path("config/lineshift")).isDir());  // ready to write
            QCOMPARE(language, installed.path("home-data/lineshift/language/English.ini"));
        }
    }

    // An installed program takes the user's own file first, then the prefix's, then the
    // system's; a name found nowhere points into the user's folder.
    void installedLanguageFilesAreLookedUpInOrder_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("found");
        QTest::newRow("everywhere")
            << QStringList{"home-data", "prefix/share", "system-data"} << "home-data";
        QTest::newRow("prefix and system")
            << QStringList{"prefix/share", "system-data"} << "prefix/share";
        QTest::newRow("system only") << QStringList{"system-data"} << "system-data";
        QTest::newRow("nowhere") << QStringList{} << "home-data";
    }
    void installedLanguageFilesAreLookedUpInOrder() {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        Installation installed;
        for (const QString& folder : present) {
            WriteFile(installed.path(folder + "/lineshift/language/German.ini"));
        }
        const QString language = QFile::decodeName(
            lineshift::app::LanguageFile(Bytes(installed.programFile()), "German").c_str());
        QCOMPARE(QDir::cleanPath(language),
                 installed.path(found + "/lineshift/language/German.ini"));
    }

    // The window installed under a prefix: English from the prefix's language file, the
    // settings in the user's configuration folder, nothing written beside the program.
    void anInstalledWindowKeepsItsSettingsInTheUsersFolder() {
        Installation installed;
        QVERIFY(QDir().mkpath(installed.path("prefix/share/lineshift/language")));
        QVERIFY(QFile::copy(QStringLiteral(LINESHIFT_LANGUAGE_DIR "/English.ini"),
                            installed.path("prefix/share/lineshift/language/English.ini")));
        RecordingDesktop desktop;
        {
            TFormMain form(desktop, installed.programFile().toUtf8());
            form.Start();
            QCOMPARE(form.LanguageName, QByteArray("English"));
            QCOMPARE(form.ButtonAdd->text(), QString("Add"));
            QCOMPARE(form.GroupBoxFolders->title(), QString(" Folders: "));
            form.MLangRussianClick();  // no Russian.ini anywhere: the texts stay
            QCOMPARE(form.ButtonAdd->text(), QString("Add"));
        }
        QVERIFY(desktop.errors.isEmpty());
        QVERIFY(ReadFile(installed.userSettings()).startsWith("[Options]\r\nLanguage=Russian\r\n"));
        QCOMPARE(QDir(installed.programFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());

        // The next run reads them back from there.
        TFormMain again(desktop, installed.programFile().toUtf8());
        again.Start();
        QCOMPARE(again.LanguageName, QByteArray("Russian"));
    }

    // What start-up makes of the stored folders: an installed program keeps each one that
    // still exists and puts the user's home folder in place of one that is gone; a portable
    // one shows its own folder, or, when the stored source folder is gone, reports it and
    // keeps what was stored.
    void startUpFolders_data() {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<bool>("resultExists");
        QTest::newRow("installed, both exist") << false << true << true;
        QTest::newRow("installed, source gone") << false << false << true;
        QTest::newRow("installed, result gone") << false << true << false;
        QTest::newRow("portable, both exist") << true << true << true;
        QTest::newRow("portable, source gone") << true << false << true;
    }
    void startUpFolders() {
        QFETCH(bool, portable);
        QFETCH(bool, sourceExists);
        QFETCH(bool, resultExists);
        Installation installed;
        const QString source = installed.path("work/site/");
        const QString result = installed.path("work/out/");
        if (sourceExists) WriteFile(source + "index.html");
        if (resultExists) QVERIFY(QDir().mkpath(result));
        if (portable) QVERIFY(QDir().mkpath(installed.programFolder() + "language"));
        const QString settings =
            portable ? installed.programFolder() + "lineshift.ini" : installed.userSettings();
        WriteFile(settings,
                  ("[Configuration]\nSource Folder=" + source + "\nResult Folder=" + result + "\n")
                      .toUtf8());

        RecordingDesktop desktop;
        TFormMain form(desktop, installed.programFile().toUtf8());
        form.Start();
        QString shownSource = source;
        QString shownResult = result;
        QStringList errors;
        if (portable && sourceExists) {
            shownSource = shownResult = installed.programFolder();
        } else if (portable) {
            errors << QString::fromUtf8("没有找到文件.\n没有那个文件或目录");
        } else {
            if (!sourceExists) shownSource = installed.home();
            if (!resultExists) shownResult = installed.home();
        }
        QCOMPARE(QFile::decodeName(form.EditSourceFolder->Bytes()), shownSource);
        QCOMPARE(QFile::decodeName(form.EditResultFolder->Bytes()), shownResult);
        QStringList shownErrors;
        for (const auto& e : desktop.errors) shownErrors << e.message;
        QCOMPARE(shownErrors, errors);
        if (errors.isEmpty()) {
            QCOMPARE(QFile::decodeName(form.FileListBoxSource->Directory()) + '/', shownSource);
        }

        // Each folder dialog opens at the folder of the field it fills.
        form.ButtonSourceFolderClick();
        form.ButtonResultFolderClick();
        QCOMPARE(desktop.folderStarts, (QStringList{shownSource, shownResult}));
    }
};

QTEST_MAIN(LocationsTest)
#include "locations_test.moc"
