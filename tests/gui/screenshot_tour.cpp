// Takes the README's pictures of the windows at work, in both shipped languages, under a real
// display (scripts/screenshot.sh runs it under Xvfb):
//   lineshift_screenshot_tour OUT_DIR LANGUAGE_DIR
// The program folder is /tmp/Lineshift, so no build path shows in the folder fields.
#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "app/form_main.h"
#include "widgets/desktop.h"
#include "widgets/file_list_box.h"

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

void Tour(const QString& out, const QByteArray& language, const QString& suffix) {
    QFile settings(kProgramFolder + "/lineshift.ini");
    settings.open(QIODevice::WriteOnly | QIODevice::Truncate);
    settings.write("[Options]\nLanguage=" + language + "\n");
    settings.close();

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR LANGUAGE_DIR\n", argv[0]);
        return 2;
    }
    const QString out = QFile::decodeName(argv[1]);
    const QString languages = QFile::decodeName(argv[2]);
    MakeSite();
    QDir().mkpath(kProgramFolder + "/language");
    for (const char* name : {"English.ini", "Russian.ini"}) {
        QFile::copy(languages + '/' + name, kProgramFolder + "/language/" + name);
    }
    Tour(out, "English", "en");
    Tour(out, "Russian", "zh");
    QDir(kProgramFolder).removeRecursively();
    return 0;
}
