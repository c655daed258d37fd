/*
 * Checks the window's text rules without a window: errno values mapped to file-list error codes
 * and their messages, case-blind wildcard matching of whole names, and the full stop an error
 * report adds. Each rule is fed by a data table of rows that QTest runs one by one.
 */
#include <cerrno>

#include <QTest>

#include "platform/folders.h"
#include "widgets/error_text.h"
#include "widgets/io_error.h"
#include "widgets/wildcard.h"

using lineshift::widgets::IoError;

// The window's text rules that need no window: the file list's error messages, its wildcard
// matching and the wording of an error report.
class WindowFunctionsTest : public QObject {
    Q_OBJECT

private slots:
    // ENOENT is the one errno whose message depends on whether the parent folder exists.
    void ioErrorCodes_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("parentExists");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << ENOENT << true << "没有找到文件";
        QTest::newRow("missing path part") << ENOENT << false << "无效文件名";
        QTest::newRow("not a folder") << ENOTDIR << true << "无效文件名";
        QTest::newRow("access denied") << EACCES << true << "文件拒绝存取";
        QTest::newRow("not permitted") << EPERM << true << "文件拒绝存取";
        QTest::newRow("too many files") << EMFILE << true << "打开许多文件";
        QTest::newRow("disk full") << ENOSPC << true << "磁盘已满";
        // An errno with no mapping of its own shows as the generic message carrying EXDEV's own
        // number.
        QTest::newRow("other") << EXDEV << true << QString("I/O 错误 %1").arg(EXDEV);
    }
    void ioErrorCodes() {
        QFETCH(int, error);
        QFETCH(bool, parentExists);
        QFETCH(QString, message);
        // The errno is first turned into the list's own code, and the message comes from that
        // code.
        const int code = lineshift::platform::IoErrorCodeOf(error, parentExists);
        QCOMPARE(lineshift::widgets::IoErrorMessage(code), message);
        // IoError carries the same text, as UTF-8, in what().
        QCOMPARE(QString::fromUtf8(IoError(code).what()), message);
    }

    // A code without a table entry, such as 7, falls back to the generic message with the code
    // appended.
    void ioErrorTable() {
        QCOMPARE(lineshift::widgets::IoErrorMessage(100), QString("读文件在结尾之外"));
        QCOMPARE(lineshift::widgets::IoErrorMessage(106), QString("输入数字无效"));
        QCOMPARE(lineshift::widgets::IoErrorMessage(7), QString("I/O 错误 7"));
    }

    // Matching is case-blind and covers the whole name, so "*.htm" does not match "index.html".
    void wildcards_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("star dot ext") << "*.htm"
                                      << "Index.HTM" << true;
        QTest::newRow("not a longer ext") << "*.htm"
                                          << "index.html" << false;
        // "*.*" matches a name without any dot.
        QTest::newRow("star dot star without dot") << "*.*"
                                                   << "README" << true;
        QTest::newRow("question marks") << "a?c"
                                        << "abc" << true;
        QTest::newRow("question needs a char") << "a?c"
                                               << "ac" << false;
        QTest::newRow("middle star") << "r*me.txt"
                                     << "readme.txt" << true;
        // The second star must cover "xa" so that the final b meets the name's last character.
        QTest::newRow("backtracking") << "*a*b"
                                      << "xaxab" << true;
        // Case folding still works on the ASCII extension after non-ASCII characters.
        QTest::newRow("cjk") << "*.txt"
                             << "说明.TXT" << true;
    }
    void wildcards() {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(lineshift::widgets::WildcardMatch(pattern, name), matches);
    }

    // The rows follow one rule: a full stop is added only when the last character's code is above
    // that of '.' (0x2E). ',' is 0x2C and stays as it is, '/' is 0x2F and gets one, and an empty
    // message stays empty.
    void errorReportText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "不能打开文件 /a/b.htm"
                                << "不能打开文件 /a/b.htm.";
        QTest::newRow("cjk") << "数据流写入错误"
                             << "数据流写入错误.";
        QTest::newRow("full stop") << "done."
                                   << "done.";
        QTest::newRow("comma is below the full stop") << "a,"
                                                      << "a,";
        QTest::newRow("slash is above it") << "/tmp/"
                                           << "/tmp/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorReportText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(lineshift::widgets::ErrorReportText(message), shown);
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication, which is enough because these functions draw
// nothing.
QTEST_GUILESS_MAIN(WindowFunctionsTest)
#include "window_functions_test.moc"
