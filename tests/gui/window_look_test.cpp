#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include "about/about_box.h"
#include "app/form_main.h"
#include "tests/gui/program_sandbox.h"
#include "tests/gui/recording_desktop.h"
#include "tests/gui/test_files.h"
#include "tests/gui/window_fixture.h"
#include "widgets/desktop.h"
#include "widgets/file_list_box.h"
#include "widgets/filter_combo_box.h"
#include "widgets/folder_edit.h"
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

// The relative luminance of a colour, as the contrast of text against its background counts
// it (sRGB).
double Luminance(QColor color) {
    auto channel = [](double c) {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
           0.0722 * channel(color.blue());
}

double Contrast(QColor a, QColor b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a field's text on its picture: the most frequent colour inside the frame is
// the field, the colour farthest from it the text's.
double TextContrast(const QImage& picture) {
    std::map<QRgb, int> counts;
    for (int y = 3; y < picture.height() - 3; ++y) {
        for (int x = 3; x < picture.width() - 3; ++x) ++counts[picture.pixel(x, y)];
    }
    QRgb field = 0;
    int most = 0;
    for (const auto& [rgb, count] : counts) {
        if (count > most) std::tie(field, most) = std::tie(rgb, count);
    }
    double best = 1;
    for (const auto& [rgb, count] : counts) best = std::max(best, Contrast(rgb, field));
    return best;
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
    // The disabled folder fields draw their text readably (a contrast of at least 4.5:1
    // against the field, measured on the window's picture) and carry the whole path as their
    // tooltip, long or short.
    void folderFieldsAreReadable_data() {
        QTest::addColumn<QByteArray>("folder");
        QTest::newRow("short") << QByteArray("/srv/site/");
        QTest::newRow("longer than the field") << QByteArray(
            "/home/someone/projects/customer-websites/2026/spring-campaign/"
            "landing-pages/final/");
    }
    void folderFieldsAreReadable() {
        QFETCH(QByteArray, folder);
        ProgramSandbox sandbox;
        Run run(sandbox);
        TFormMain& form = *run.form;
        form.EditResultFolder->SetBytes(folder);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (lineshift::widgets::FolderEdit* field :
             {form.EditSourceFolder, form.EditResultFolder}) {
            QVERIFY(!field->isEnabled());
            const QImage window = Picture(form);
            const QRect at(field->mapTo(&form, QPoint(0, 0)), field->size());
            const double contrast = TextContrast(window.copy(at));
            QVERIFY2(
                contrast >= 4.5,
                qPrintable(QString("%1: %2:1").arg(field->objectName()).arg(contrast, 0, 'f', 2)));
            QCOMPARE(field->toolTip(), QString::fromUtf8(field->Bytes()));
        }
        QCOMPARE(form.EditResultFolder->toolTip(), QString::fromUtf8(folder));
    }

    // A list name cut short shows itself whole as a tooltip; one that fits shows none.
    void cutListNamesShowAsTooltips_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tooltip");
        const QString longName = "a-rather-long-page-name-from-the-archive-2026.html";
        QTest::newRow("source, fits") << "FileListBoxSource"
                                      << "a.html" << false;
        QTest::newRow("source, cut") << "FileListBoxSource" << longName << true;
        QTest::newRow("queue, fits") << "ListBoxConvert"
                                     << "b.html" << false;
        QTest::newRow("queue, cut") << "ListBoxConvert"
                                    << "queued-" + longName << true;
    }
    void cutListNamesShowAsTooltips() {
        QFETCH(QString, list);
        QFETCH(QString, name);
        QFETCH(bool, tooltip);
        ProgramSandbox sandbox;
        WriteFile(sandbox.path(name));
        Run run(sandbox);
        TFormMain& form = *run.form;
        form.ButtonAddAll->click();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* view = form.findChild<QListWidget*>(list);
        QVERIFY(view);
        const QList<QListWidgetItem*> found = view->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        const QPoint at = view->visualItemRect(found[0]).center();
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        QCOMPARE(QToolTip::isVisible() && QToolTip::text() == name, tooltip);
    }

    // The filter box's entry cut short shows itself whole as a tooltip; one that fits shows
    // none.
    void cutFilterShowsAsTooltip_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("tooltip");
        QTest::newRow("built-in, HTML files") << false << 0 << true;
        QTest::newRow("built-in, all files") << false << 2 << false;
        QTest::newRow("English, HTML files") << true << 0 << true;
        QTest::newRow("English, text files") << true << 1 << false;
    }
    void cutFilterShowsAsTooltip() {
        QFETCH(bool, english);
        QFETCH(int, entry);
        QFETCH(bool, tooltip);
        ProgramSandbox sandbox(english);
        Run run(sandbox);
        TFormMain& form = *run.form;
        if (english) form.MLangEnglishClick();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        lineshift::widgets::FilterComboBox* box = form.FilterComboBox1;
        box->setCurrentIndex(entry);
        QCOMPARE(box->TextIsCut(), tooltip);
        QToolTip::hideText();
        const QPoint at = box->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, box->mapToGlobal(at));
        QApplication::sendEvent(box, &help);
        QCOMPARE(QToolTip::isVisible() && QToolTip::text() == box->currentText(), tooltip);
    }

    // Return and Enter on a focused button click it, as Space does.
    void returnClicksTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("Add, Return") << "ButtonAdd" << int(Qt::Key_Return);
        QTest::newRow("Add, Enter") << "ButtonAdd" << int(Qt::Key_Enter);
        QTest::newRow("Remove all, Return") << "ButtonRemoveAll" << int(Qt::Key_Return);
        QTest::newRow("Open, Return") << "ButtonSourceFolder" << int(Qt::Key_Return);
        QTest::newRow("Convert, Space") << "ButtonConvert" << int(Qt::Key_Space);
    }
    void returnClicksTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        ProgramSandbox sandbox;
        Run run(sandbox);
        TFormMain& form = *run.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* pushButton = form.findChild<QPushButton*>(button);
        QVERIFY(pushButton);
        int clicks = 0;
        connect(pushButton, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        pushButton->setFocus();
        QCOMPARE(QApplication::focusWidget(), pushButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(clicks, 1);
        // Return elsewhere clicks nothing.
        form.FileListBoxSource->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(clicks, 1);
    }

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
