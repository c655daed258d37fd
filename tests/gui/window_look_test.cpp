#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

#include "about/about_box.h"
#include "app/form_main.h"
#include "tests/gui/program_sandbox.h"
#include "tests/gui/recording_desktop.h"
#include "tests/gui/test_files.h"
#include "tests/gui/window_fixture.h"
#include "widgets/desktop.h"
#include "widgets/file_list_box.h"
#include "widgets/names.h"

using lineshift::test::ProgramSandbox;
using lineshift::test::RecordingDesktop;
using lineshift::test::WriteFile;

namespace {

// One program run in its own program folder.
struct Run : lineshift::test::WindowRun {
    using WindowRun::WindowRun;
    QLabel* Label(const QString& name) const {
        if (auto* label = form->findChild<QLabel*>(name)) return label;
        return form->AboutBox->findChild<QLabel*>(name);
    }
};

QImage Picture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The longest run of pixels in one row of `image` whose colour is `color`.
int LongestRowRun(const QImage& image, QColor color) {
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = QColor(image.pixel(x, y)) == color ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

}  // namespace

class WindowLookTest : public QObject {
    Q_OBJECT

private slots:
    // Every label's text, as each shipped language file sets it, fits inside the label: the
    // pixels it covers when drawn at the label's font lie within the label's width.
    void labelTextsFit_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("label");
        for (const char* language : {"English", "Russian"}) {
            for (const char* label :
                 {"LabelSourceFolder", "LabelResultFolder", "LabelTitle", "LabelAbout",
                  "LabelAuthor", "LabelEmail", "LabelSite", "LabelLicense"}) {
                QTest::addRow("%s %s", language, label) << QByteArray(language) << label;
            }
        }
    }
    void labelTextsFit() {
        QFETCH(QByteArray, language);
        QFETCH(QString, label);
        ProgramSandbox sandbox(true);
        WriteFile(sandbox.settingsFile(), "[Options]\nLanguage=" + language + "\n");
        Run run(sandbox);
        run.form->MAbout->trigger();  // applies the language to the about box too
        const QLabel* shown = run.Label(label);
        QVERIFY(shown);
        QVERIFY(!shown->text().isEmpty());
        const QRect ink = shown->fontMetrics().boundingRect(shown->text());
        QVERIFY2(ink.left() >= 0 && ink.right() < shown->width(),
                 qPrintable(QString("\"%1\" covers %2..%3, the label is %4 wide")
                                .arg(shown->text())
                                .arg(ink.left())
                                .arg(ink.right())
                                .arg(shown->width())));
    }

    // Rows are 13 pixels high, and an underscore shows: a name with "__" does not look like
    // the same name with two blanks.
    void listRowsShowUnderscores_data() {
        QTest::addColumn<QString>("list");
        QTest::newRow("source files") << "FileListBoxSource";
        QTest::newRow("queue") << "ListBoxConvert";
    }
    void listRowsShowUnderscores() {
        QFETCH(QString, list);
        ProgramSandbox sandbox;
        Run run(sandbox);
        auto* view = run.form->findChild<QListWidget*>(list);
        QVERIFY(view);
        view->clear();
        view->addItem(lineshift::widgets::NameItem("c-api__abstract.html"));
        view->addItem(lineshift::widgets::NameItem("c-api  abstract.html"));
        run.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        const QRect first = view->visualItemRect(view->item(0));
        const QRect second = view->visualItemRect(view->item(1));
        QCOMPARE(first.height(), 13);
        QCOMPARE(second.top(), first.top() + 13);
        view->clearSelection();
        view->setCurrentItem(nullptr);
        const QImage picture = Picture(*view->viewport());
        QVERIFY(picture.copy(first) != picture.copy(second));
    }

    // The link's underline lies inside the label, before and after the mouse moved over it.
    void theLinkUnderlineShows_data() {
        QTest::addColumn<bool>("hovered");
        QTest::newRow("normal") << false;
        QTest::newRow("hovered") << true;
    }
    void theLinkUnderlineShows() {
        QFETCH(bool, hovered);
        RecordingDesktop desktop;
        TAboutBox box(desktop);
        if (hovered) {
            QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(box.LabelSite, &move);
        }
        const QColor color = box.LabelSite->palette().color(QPalette::WindowText);
        QCOMPARE(color, hovered ? QColor(Qt::red) : QColor(Qt::blue));
        const int textWidth = box.LabelSite->fontMetrics().horizontalAdvance(box.LabelSite->text());
        // Letters never fill a whole row; only the underline does.
        QVERIFY(LongestRowRun(Picture(*box.LabelSite), color) >= textWidth - 2);
    }

    // A caption from a language file is shown as the text it is, never as mark-up.
    void captionsAreNotMarkUp_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("source folder")
            << QByteArray("LabelSourceFolder->Caption") << "LabelSourceFolder";
        QTest::newRow("result folder")
            << QByteArray("LabelResultFolder->Caption") << "LabelResultFolder";
        QTest::newRow("about") << QByteArray("AboutBox->LabelAbout->Caption") << "LabelAbout";
        QTest::newRow("author") << QByteArray("AboutBox->LabelAuthor->Caption") << "LabelAuthor";
        QTest::newRow("site") << QByteArray("AboutBox->LabelSite->Caption") << "LabelSite";
    }
    void captionsAreNotMarkUp() {
        QFETCH(QByteArray, key);
        QFETCH(QString, label);
        const QByteArray caption = "<b>BIG</b><font color=red>red</font><img src=x.png>";
        ProgramSandbox sandbox;
        WriteFile(sandbox.path("language/English.ini"), "[Interface]\n" + key + "=" + caption);
        Run run(sandbox);
        const QLabel* shown = run.Label(label);
        QVERIFY(shown);
        QCOMPARE(shown->text(), QString(caption));
        QCOMPARE(shown->textFormat(), Qt::PlainText);
        // Laid out as mark-up, the text would take the width of "BIGred" and a picture.
        QVERIFY(shown->sizeHint().width() >=
                shown->fontMetrics().horizontalAdvance(QString(caption)));
    }

    // The about box's title from a language file shows as it is, "[*]" included.
    void theAboutBoxTitleIsNotMarkUp() {
        const QByteArray caption = "<b>About</b> [*] the [*][*] program";
        ProgramSandbox sandbox;
        WriteFile(sandbox.path("language/English.ini"),
                  "[Interface]\nAboutBox->Caption=" + caption);
        Run run(sandbox);
        TAboutBox& box = *run.form->AboutBox;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.windowHandle()->title(), QString(caption));
        run.form->MAbout->trigger();  // applied again: the title stays the same
        QCOMPARE(box.windowHandle()->title(), QString(caption));
        box.hide();
    }

    // No label of either window guesses mark-up from its text.
    void everyLabelIsPlainText() {
        ProgramSandbox sandbox;
        Run run(sandbox);
        QList<QLabel*> labels = run.form->findChildren<QLabel*>();
        labels += run.form->AboutBox->findChildren<QLabel*>();
        QVERIFY(labels.size() >= 9);
        for (const QLabel* label : labels) {
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        }
    }

    // The error report shows file names as they are, and, with no window on screen yet (as
    // during start-up), stands in the middle of the screen.
    void theErrorReportBeforeTheWindowShows() {
        ProgramSandbox sandbox;
        RecordingDesktop desktop;
        TFormMain hidden(desktop, sandbox.programFile());
        const QString message = QString::fromUtf8("不能打开文件 /site/<b>bold</b>.htm.");
        auto box = lineshift::widgets::MakeErrorBox(&hidden, "Lineshift", message);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), message);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QPoint centre = box->screen()->availableGeometry().center();
        QVERIFY2((box->geometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QString("box at %1,%2; screen centre %3,%4")
                                .arg(box->geometry().center().x())
                                .arg(box->geometry().center().y())
                                .arg(centre.x())
                                .arg(centre.y())));
        box->close();
    }
};

QTEST_MAIN(WindowLookTest)
#include "window_look_test.moc"
