// Times the window at work under a real display (Xvfb): a conversion run over every file of a
// folder, started by the Convert button's handler, and applying a language file.
//   lineshift_window_bench SOURCE_DIR RESULT_DIR [LANGUAGE_FILE]
// Prints the run's seconds and how often the status bar and progress bar were painted during
// it; with LANGUAGE_FILE, the seconds that applying it as "Russian" takes.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>

#include "app/form_main.h"
#include "widgets/desktop.h"

namespace {

// The real dialogs, except that the folder dialog answers from a list.
class ScriptedDesktop : public lineshift::widgets::QtDesktop {
public:
    QStringList answers;
    QString BrowseForFolder(QWidget*, const QString&) override {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    void ShowError(QWidget*, const QString&, const QString& message) override {
        std::fprintf(stderr, "error report: %s\n", qPrintable(message));
    }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

void Settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR RESULT_DIR [LANGUAGE_FILE]\n", argv[0]);
        return 2;
    }
    QTemporaryDir program;
    QDir().mkpath(program.filePath("language"));
    if (argc > 3) QFile::link(QFile::decodeName(argv[3]), program.filePath("language/Russian.ini"));

    ScriptedDesktop desktop;
    TFormMain form(desktop, program.filePath("lineshift").toUtf8());
    form.Start();
    form.show();
    Settle(500);

    desktop.answers << QFile::decodeName(argv[1]) << QFile::decodeName(argv[2]);
    form.ButtonSourceFolder->click();
    form.ButtonResultFolder->click();
    form.ButtonAddAll->click();
    Settle(300);

    PaintCounter statusPaints, progressPaints;
    form.StatusBar1->installEventFilter(&statusPaints);
    form.ProgressBar1->installEventFilter(&progressPaints);
    QElapsedTimer timer;
    timer.start();
    form.ButtonConvert->click();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf(
        "window run: %d files in %.3f s; painted during the run: status bar %d times, "
        "progress bar %d times\n",
        form.ListBoxConvert->count(), seconds, statusPaints.count, progressPaints.count);

    if (argc > 3) {
        timer.restart();
        form.MLangRussian->trigger();
        std::printf("language file of %.1f MB applied in %.3f s\n",
                    static_cast<double>(QFileInfo(QFile::decodeName(argv[3])).size()) / 1e6,
                    static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    return 0;
}
