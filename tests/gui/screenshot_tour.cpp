// Takes the README's pictures of the windows at work, in both shipped languages, under a real
// display (scripts/screenshot.sh runs it under Xvfb), and, in English, the Settings menu with
// Readable text (UTF-8) checked beside what one page becomes with the item off and on:
//   lineshift_screenshot_tour OUT_DIR LANGUAGE_DIR PAGE
// The program folder is /tmp/Lineshift, so no build path shows in the folder fields.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "app/form_main.h"
#include "widgets/desktop.h"
#include "widgets/file_list_box.h"
#include "widgets/folder_edit.h"

namespace {

const QString kProgramFolder = "/tmp/Lineshift";

void Settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// What the screen shows of a window, read back from the display.
void Save(QWidget& window, const QString& path) {
    const QPixmap picture = window.screen()->grabWindow(window.winId());
    if (!picture.save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
}

// The real dialogs, except that the folder dialog answers from a list and the about box is
// shown, pictured and closed without waiting for a click.
class TourDesktop : public lineshift::widgets::QtDesktop {
public:
    QStringList answers;
    QString aboutPicture;
    QString BrowseForFolder(QWidget*, const QString&) override {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    int ShowModal(QDialog& dialog) override {
        dialog.show();
        Settle(400);
        Save(dialog, aboutPicture);
        dialog.hide();
        return QDialog::Accepted;
    }
};

// Pictures the window once the status bar has been painted `after` times during the run.
class RunPicture : public QObject {
public:
    RunPicture(QWidget& window, QString path, int after)
        : m_window(window), m_path(std::move(path)), m_after(after) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // The display holds what the previous paints flushed: status line and progress bar.
        if (event->type() == QEvent::Paint && ++m_paints == m_after) Save(m_window, m_path);
        return false;
    }

private:
    QWidget& m_window;
    QString m_path;
    int m_after;
    int m_paints = 0;
};

void MakeSite() {
    QDir(kProgramFolder).removeRecursively();
    QDir().mkpath(kProgramFolder + "/website");
    QDir().mkpath(kProgramFolder + "/text");
    QStringList names{"about.html", "contact.html", "index.html", "news_2026.html"};
    for (int i = 1; i <= 4000; ++i) names << QString("chapter-%1.html").arg(i, 4, 10, QChar('0'));
    for (const QString& name : names) {
        QFile page(kProgramFolder + "/website/" + name);
        page.open(QIODevice::WriteOnly);
        page.write("<html><head><title>" + name.toUtf8() + "</title></head><body>\n");
        for (int line = 0; line < 20; ++line) page.write("<p>Some <b>text</b> of the page.</p>\n");
        page.write("</body></html>\n");
    }
}

void WriteSettings(const QByteArray& language) {
    QFile settings(kProgramFolder + "/lineshift.ini");
    settings.open(QIODevice::WriteOnly | QIODevice::Truncate);
    settings.write("[Options]\nLanguage=" + language + "\n");
}

void Tour(const QString& out, const QByteArray& language, const QString& suffix) {
    WriteSettings(language);

    TourDesktop desktop;
    desktop.aboutPicture = out + "/about-" + suffix + ".png";
    TFormMain form(desktop, (kProgramFolder + "/lineshift").toUtf8());
    form.Start();
    form.show();
    desktop.answers << kProgramFolder + "/website" << kProgramFolder + "/text";
    form.ButtonSourceFolder->click();
    form.ButtonResultFolder->click();
    form.ButtonAddAll->click();
    for (int row : {0, 2, 3}) form.FileListBoxSource->item(row)->setSelected(true);
    form.ListBoxConvert->item(1)->setSelected(true);
    Settle(600);
    Save(form, out + "/window-" + suffix + ".png");

    RunPicture picture(form, out + "/run-" + suffix + ".png", 3);
    form.StatusBar1->installEventFilter(&picture);
    form.ButtonConvert->click();
    form.StatusBar1->removeEventFilter(&picture);
    Settle(200);

    form.MAbout->trigger();
}

// Converts the queue to text into `folder` and gives back what `name` became, as shown text.
QString ConvertedText(TFormMain& form, TourDesktop& desktop, const QString& folder,
                      const QString& name) {
    QDir().mkpath(folder);
    desktop.answers << folder;
    form.ButtonResultFolder->click();
    form.ButtonConvert->click();
    QFile result(folder + '/' + name);
    result.open(QIODevice::ReadOnly);
    return QString::fromUtf8(result.readAll()).remove(u'\r');
}

// A result's lines, without the empty one after its last line end.
QStringList Lines(const QString& text) {
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// How wide a plain text view in the fixed font must be to show each line whole.
int TextWidth(const QStringList& lines) {
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    return width + 24;
}

// Pictures the lines in a plain text view, one picture line per result line.
void SaveText(const QStringList& lines, int width, const QString& path) {
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view.setPlainText(lines.join(u'\n'));
    view.resize(width, view.fontMetrics().lineSpacing() * static_cast<int>(lines.size()) + 12);
    view.show();
    Settle(300);
    Save(view, path);
}

// One page converted to text with Settings → Readable text (UTF-8) off, then on, and the menu
// open with the item checked.
void ReadableTour(const QString& out, const QString& page) {
    WriteSettings("English");
    const QString pages = kProgramFolder + "/pages";
    QDir().mkpath(pages);
    const QFileInfo pageInfo(page);
    QFile::copy(page, pages + '/' + pageInfo.fileName());
    const QString name = pageInfo.completeBaseName() + ".txt";

    TourDesktop desktop;
    TFormMain form(desktop, (kProgramFolder + "/lineshift").toUtf8());
    form.Start();
    form.show();
    desktop.answers << pages;
    form.ButtonSourceFolder->click();
    form.ButtonAddAll->click();
    const QStringList before = Lines(ConvertedText(form, desktop, kProgramFolder + "/off", name));
    form.MReadable->trigger();
    const QStringList after = Lines(ConvertedText(form, desktop, kProgramFolder + "/on", name));
    Settle(300);

    // The menu is a window of its own: the picture is the screen over both.
    form.menuBar()->setActiveAction(form.MSettings->menuAction());
    Settle(400);
    const QRect menu = form.MSettings->geometry();
    const QPoint corner = form.mapToGlobal(QPoint(0, 0));
    const QRect area(corner, QPoint(menu.right() + 40, menu.bottom() + 12));
    const QPixmap picture =
        form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!picture.save(out + "/readable-menu.png")) std::fprintf(stderr, "cannot save menu\n");
    form.MSettings->hide();

    // Both pictures are as wide as the window, or as the longest line when that is wider.
    const int width = std::max({form.width(), TextWidth(before), TextWidth(after)});
    SaveText(before, width, out + "/readable-before.png");
    SaveText(after, width, out + "/readable-after.png");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT_DIR LANGUAGE_DIR PAGE\n", argv[0]);
        return 2;
    }
    const QString out = QFile::decodeName(argv[1]);
    const QString languages = QFile::decodeName(argv[2]);
    // A run changes the working folder, as the window's runs do.
    const QString page = QFileInfo(QFile::decodeName(argv[3])).absoluteFilePath();
    MakeSite();
    QDir().mkpath(kProgramFolder + "/language");
    for (const char* name : {"English.ini", "Russian.ini"}) {
        QFile::copy(languages + '/' + name, kProgramFolder + "/language/" + name);
    }
    Tour(out, "English", "en");
    Tour(out, "Russian", "zh");
    ReadableTour(out, page);
    QDir(kProgramFolder).removeRecursively();
    return 0;
}
