#include <QButtonGroup>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QStatusBar>

#include "app/form_main.h"
#include "app/program.h"
#include "convert/run.h"
#include "platform/edit.h"

namespace {

// The run's inputs and outputs are the window's controls, read when the run asks for them.
// Status and progress are painted at once, without taking input, so a long run shows its
// progress although it keeps the thread.
class WindowIo : public lineshift::ConversionIo {
public:
    explicit WindowIo(TFormMain& form) : m_form(form) {}

    int QueueCount() const override { return m_form.ListBoxConvert->count(); }
    std::string QueueEntry(int i) const override {
        return QFile::encodeName(m_form.ListBoxConvert->item(i)->text()).toStdString();
    }
    std::string SourceFolderText() const override {
        return QFile::encodeName(m_form.EditSourceFolder->text()).toStdString();
    }
    std::string ResultFolderText() const override {
        return QFile::encodeName(m_form.EditResultFolder->text()).toStdString();
    }
    // Item 0 of the radio group is HTML to text, item 1 text to HTML.
    lineshift::Direction ChosenDirection() const override {
        return m_form.ConvertDirection() == 1 ? lineshift::Direction::TextToHtml
                                              : lineshift::Direction::HtmlToText;
    }
    std::string Caption() const override { return m_form.windowTitle().toStdString(); }
    int ProgressMax() const override { return m_form.ProgressBar1->maximum(); }
    void SetStatusText(const std::string& text) override {
        m_form.StatusBar1->showMessage(QFile::decodeName(QByteArray::fromStdString(text)));
        m_form.StatusBar1->repaint();
    }
    void SetProgressPosition(int position) override {
        m_form.ProgressBar1->setValue(position);
        m_form.ProgressBar1->repaint();
    }

private:
    TFormMain& m_form;
};

}  // namespace

int TFormMain::ConvertDirection() const {
    return RadioGroupButtons->checkedId();
}

void TFormMain::ButtonConvertClick() {
    WindowIo io(*this);
    lineshift::RunConversion(io, ProgramState);
}
