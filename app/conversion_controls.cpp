#include <QButtonGroup>
#include <QListWidget>
#include <QProgressBar>
#include <QStatusBar>

#include "app/form_main.h"
#include "app/program.h"
#include "convert/run.h"
#include "platform/edit.h"
#include "platform/names.h"

namespace {

// The run's inputs and outputs are the window's controls, read when the run asks for them.
// Status and progress are painted at once, without taking input, so a long run shows its
// progress although it keeps the thread.
class WindowIo : public lineshift::ConversionIo {
public:
    explicit WindowIo(TFormMain& form) : m_form(form) {}

    int QueueCount() const override { return m_form.ListBoxConvert->count(); }
    std::string QueueEntry(int i) const override {
        return lineshift::platform::NameBytes(*m_form.ListBoxConvert->item(i)).toStdString();
    }
    std::string SourceFolderText() const override {
        return m_form.EditSourceFolder->Bytes().toStdString();
    }
    std::string ResultFolderText() const override {
        return m_form.EditResultFolder->Bytes().toStdString();
    }
    int Direction() const override { return m_form.ConvertDirection(); }
    std::string Caption() const override {
        return lineshift::platform::TextBytes(m_form.windowTitle()).toStdString();
    }
    int ProgressMax() const override { return m_form.ProgressBar1->maximum(); }
    void SetStatusText(const std::string& text) override {
        m_form.StatusBar1->showMessage(lineshift::platform::ShownText(text));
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
