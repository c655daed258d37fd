#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>

#include "app/form_main.h"
#include "app/program.h"
#include "convert/run.h"
#include "convert/steps.h"
#include "localization/shown_text.h"
#include "widgets/folder_edit.h"
#include "widgets/names.h"

namespace {

// Painting the status line and the progress bar costs more than converting a small file, so
// during a run the window is painted at most this often.
constexpr qint64 kPaintIntervalMs = 33;

// The run's inputs and outputs are the window's controls, read when the run asks for them.
// The status text and the progress position are set after every file. At most every
// kPaintIntervalMs the run lets the window answer the paint requests waiting for it (a
// changed status line, a part of the window another window uncovered), and nothing else:
// input and timers wait until the run has finished. The last values are painted when the run
// ends, the normal way or by an error, before the error report shows. The wait cursor shows
// over the window for the whole run.
//
// The input that arrives meanwhile is held by the window system's connection, in order. It
// is handled as soon as the run has ended: ButtonConvertClick wakes the event loop, which
// would otherwise sleep until the next event from the window system (a mouse movement)
// before it looked at what is held.
class WindowIo : public lineshift::ConversionIo {
public:
    explicit WindowIo(TFormMain& form) : m_form(form) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_sincePaint.start();
    }
    ~WindowIo() override {
        Paint();
        QApplication::restoreOverrideCursor();
    }
    WindowIo(const WindowIo&) = delete;
    WindowIo& operator=(const WindowIo&) = delete;

    int QueueCount() const override { return m_form.ListBoxConvert->count(); }
    std::string QueueEntry(int i) const override {
        return lineshift::widgets::NameBytes(*m_form.ListBoxConvert->item(i)).toStdString();
    }
    std::string SourceFolderText() const override {
        return m_form.EditSourceFolder->Bytes().toStdString();
    }
    std::string ResultFolderText() const override {
        return m_form.EditResultFolder->Bytes().toStdString();
    }
    lineshift::Direction ChosenDirection() const override { return m_form.ChosenDirection(); }
    std::string Caption() const override {
        return lineshift::localization::TextBytes(m_form.windowTitle()).toStdString();
    }
    int ProgressMax() const override { return m_form.ProgressBar1->maximum(); }
    // Readable text takes the steps of `lineshift-cli --readable`, which belong to HTML to
    // text; pages are made as ever.
    lineshift::OptionalSteps StepsFor(lineshift::Direction direction) const override {
        lineshift::OptionalSteps steps;
        if (m_form.MReadable->isChecked() && direction == lineshift::Direction::HtmlToText) {
            lineshift::TurnOnReadable(steps);
        }
        return steps;
    }
    void SetStatusText(const std::string& text) override {
        m_form.StatusBar1->showMessage(lineshift::localization::ShownText(text));
        PaintWhenDue();
    }
    void SetProgressPosition(int position) override {
        m_form.ProgressBar1->setValue(position);
        PaintWhenDue();
    }

private:
    // Delivers the waiting paint requests; user input, timers and socket notifiers stay
    // queued.
    static void Paint() {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers |
                                        QEventLoop::X11ExcludeTimers);
    }
    void PaintWhenDue() {
        if (m_sincePaint.elapsed() < kPaintIntervalMs) return;
        Paint();
        m_sincePaint.restart();
    }

    TFormMain& m_form;
    QElapsedTimer m_sincePaint;
};

}  // namespace

lineshift::Direction TFormMain::ChosenDirection() const {
    return RadioGroupButtons->checkedId() == 1 ? lineshift::Direction::TextToHtml
                                               : lineshift::Direction::HtmlToText;
}

void TFormMain::ButtonConvertClick() {
    // Closing the window waits for the run: its handler is still on the stack.
    m_running = true;
    const auto afterRun = qScopeGuard([this] {
        m_running = false;
        if (m_closeAfterRun) QTimer::singleShot(0, this, &QWidget::close);
        // The clicks, keys and close requests held during the run are handled next, in the
        // order they were made, without waiting for further input.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            dispatcher->wakeUp();
        }
    });
    WindowIo io(*this);
    lineshift::RunConversion(io, ProgramState);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (m_running) {
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
