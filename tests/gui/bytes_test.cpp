#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/form_main.h"
#include "app/program.h"
#include "tests/gui/recording_desktop.h"
#include "widgets/file_list_box.h"
#include "widgets/folder_edit.h"
#include "widgets/names.h"

using lineshift::test::RecordingDesktop;
using lineshift::widgets::NameBytes;

namespace {

// File names here are bytes that need not be UTF-8, so files are made and read through the
// standard library, which hands the bytes to the system unchanged.
void WriteBytes(const QByteArray& path, const QByteArray& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes.toStdString();
    QVERIFY2(out.good(), path.constData());
}

QByteArray ReadBytes(const QByteArray& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in) return "<missing>";
    return QByteArray::fromStdString(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void MakeFolder(const QByteArray& path) {
    QVERIFY2(::mkdir(path.constData(), 0700) == 0, path.constData());
}

// A temporary folder removed with whatever names it holds (QTemporaryDir would leave the
// names that are not UTF-8 behind).
struct TempFolder {
    QTemporaryDir dir;
    ~TempFolder() { std::filesystem::remove_all(dir.path().toStdString()); }
    QByteArray bytes() const { return dir.path().toUtf8() + '/'; }
};

// The item of `list` that keeps `bytes`, or null.
const QListWidgetItem* ItemOf(const QListWidget& list, const QByteArray& bytes) {
    for (int i = 0; i < list.count(); ++i) {
        if (NameBytes(*list.item(i)) == bytes) return list.item(i);
    }
    return nullptr;
}

QStringList Messages(const RecordingDesktop& desktop) {
    QStringList messages;
    for (const auto& e : desktop.errors) messages << e.message;
    return messages;
}

}  // namespace

class BytesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    // A name goes from the folder through the list and the queue into the run as the bytes
    // it is, whatever the screen makes of it.
    void namesThroughListQueueAndRun_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9.html") << QByteArray("caf\xE9.txt");
        QTest::newRow("lone 0xFF") << QByteArray("\xFF.htm") << QByteArray("\xFF.txt");
        QTest::newRow("UTF-8 Chinese") << QByteArray("中文.html") << QByteArray("中文.txt");
        QTest::newRow("blank") << QByteArray("a b.html") << QByteArray("a b.txt");
    }
    void namesThroughListQueueAndRun() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, target);
        TempFolder program, source;
        const QByteArray folder = source.bytes();
        WriteBytes(folder + name, "<p>Hello <b>world</b>\n");
        WriteBytes(folder + "z.htm", "<p>after</p>\n");
        MakeFolder(program.bytes() + "language");  // keeps the settings beside the program
        RecordingDesktop desktop;
        TFormMain form(desktop, program.bytes() + "lineshift");
        form.Start();
        desktop.folderAnswers << source.dir.path();
        form.ButtonSourceFolder->click();

        QListWidget& list = *form.FileListBoxSource;
        QCOMPARE(list.count(), 2);
        const QListWidgetItem* listed = ItemOf(list, name);
        QVERIFY(listed);
        QCOMPARE(listed->text(), QString::fromUtf8(name));  // shown, not kept
        form.ButtonAddAll->click();
        QVERIFY(ItemOf(*form.ListBoxConvert, name));
        form.ButtonConvert->click();

        QCOMPARE(Messages(desktop), QStringList());
        QCOMPARE(ReadBytes(folder + target), QByteArray("Hello world\r\n"));
        QCOMPARE(ReadBytes(folder + "z.txt"), QByteArray("after\r\n"));
    }

    // Settings values come back byte for byte at exit: the language name (whose file is
    // found), a program folder and a stored folder that are not UTF-8.
    void settingsAreWrittenBackByteForByte_data() {
        QTest::addColumn<QByteArray>("programFolder");  // under the sandbox
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("storedFolder");  // under the sandbox; empty: the program's
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("language name") << QByteArray("p")
                                       << QByteArray(
                                              "Fran\xE7"
                                              "ais")
                                       << QByteArray() << QStringList();
        QTest::newRow("program folder")
            << QByteArray("d\xE9") << QByteArray("English") << QByteArray() << QStringList();
        QTest::newRow("stored folder that is gone")
            << QByteArray("p") << QByteArray("English") << QByteArray("gone\xE9/")
            << QStringList{QString::fromUtf8("没有找到文件.\n没有那个文件或目录")};
    }
    void settingsAreWrittenBackByteForByte() {
        QFETCH(QByteArray, programFolder);
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, storedFolder);
        QFETCH(QStringList, errors);
        TempFolder sandbox;
        const QByteArray root = sandbox.bytes();
        const QByteArray folder = root + programFolder + '/';
        MakeFolder(folder);
        MakeFolder(folder + "language");
        WriteBytes(folder + "language/" + language + ".ini",
                   "[Interface]\nButtonAdd->Caption=Ajouter\n");
        const QByteArray stored = storedFolder.isEmpty() ? folder : root + storedFolder;
        const QByteArray settings = "[Options]\r\nLanguage=" + language +
                                    "\r\n[Configuration]\r\nSource Folder=" + stored +
                                    "\r\nResult Folder=" + stored + "\r\n";
        WriteBytes(folder + "lineshift.ini", settings);

        RecordingDesktop desktop;
        {
            TFormMain form(desktop, folder + "lineshift");
            form.Start();
            QCOMPARE(Messages(desktop), errors);
            QCOMPARE(form.LanguageName, language);
            QCOMPARE(form.ButtonAdd->text(), QString("Ajouter"));
            QCOMPARE(form.EditSourceFolder->Bytes(), stored);
            QCOMPARE(form.EditResultFolder->Bytes(), stored);
            QCOMPARE(form.EditSourceFolder->text(), QString::fromUtf8(stored));
        }
        QCOMPARE(Messages(desktop), errors);
        QCOMPARE(ReadBytes(folder + "lineshift.ini"), settings);
    }
};

QTEST_MAIN(BytesTest)
#include "bytes_test.moc"
