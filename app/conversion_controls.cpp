#include <QButtonGroup>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProgressBar>
#include <QStatusBar>

#include "app/form_main.h"
#include "app/program.h"
#include "convert/run.h"
#include "widgets/edit.h"
#include "widgets/names.h"

namespace {

// Painting the status line and the progress bar costs more than converting a small file, so
// during a run they are painted at most this often.
constexpr qint64 kPaintIntervalMs = 33;

// The run's inputs and outputs are the window's controls, read when the run asks for them.
// The status text and the progress position are set after every file, and painted at once,
// without taking input, at most every kPaintIntervalMs, so a long run shows its progress
// although it keeps the thread. The last values are always painted when the run ends, the
// normal way or by an error, before the error report shows.
class WindowIo : public lineshift::ConversionIo {
public:
    explicit WindowIo(TFormMain& form) : m_form(form) {
        SetPaintable(false);
        m_sincePaint.start();
    }
    ~WindowIo() override { Paint(); }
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
    // Item 0 of the radio group is HTML to text, item 1 text to HTML.
    lineshift::Direction ChosenDirection() const override {
        return m_form.ConvertDirection() == 1 ? lineshift::Direction::TextToHtml
                                              : lineshift::Direction::HtmlToText;
    }
    std::string Caption() const override {
        return lineshift::widgets::TextBytes(m_form.windowTitle()).toStdString();
    }
    int ProgressMax() const override { return m_form.ProgressBar1->maximum(); }
    void SetStatusText(const std::string& text) override {
        m_form.StatusBar1->showMessage(lineshift::widgets::ShownText(text));
        PaintWhenDue();
    }
    void SetProgressPosition(int position) override {
        m_form.ProgressBar1->setValue(position);
        PaintWhenDue();
    }

private:
    // Between paints the two controls ignore the repaints their setters ask for.
    void SetPaintable(bool paintable) {
        m_form.StatusBar1->setUpdatesEnabled(paintable);
        m_form.ProgressBar1->setUpdatesEnabled(paintable);
    }
    void Paint() {
        SetPaintable(true);
        m_form.StatusBar1->repaint();
        m_form.ProgressBar1->repaint();
    }
    void PaintWhenDue() {
        if (m_sincePaint.elapsed() < kPaintIntervalMs) return;
        Paint();
        SetPaintable(false);
        m_sincePaint.restart();
    }

    TFormMain& m_form;
    QElapsedTimer m_sincePaint;
};

}  // namespace

int TFormMain::ConvertDirection() const {
    return RadioGroupButtons->checkedId();
}

void TFormMain::ButtonConvertClick() {
    WindowIo io(*this);
    lineshift::RunConversion(io, ProgramState);
}
