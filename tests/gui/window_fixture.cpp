/*
 * Builds and starts main windows for GUI tests: StartedWindow makes the form over a recording
 * desktop and a sandbox's program file, then runs Start. WindowRun and WindowFixture keep those
 * pieces for one run or one test.
 */
#include "tests/gui/window_fixture.h"

#include <QTest>

namespace lineshift::test {

std::unique_ptr<TFormMain> StartedWindow(RecordingDesktop& desktop, const ProgramSandbox& sandbox) {
    auto form = std::make_unique<TFormMain>(desktop, sandbox.programFile());
    form->Start();
    return form;
}

// desktop is declared before form, so it already exists when it is passed here.
WindowRun::WindowRun(const ProgramSandbox& sandbox) : form(StartedWindow(desktop, sandbox)) {}

QStringList WindowRun::errors() const {
    QStringList messages;
    for (const auto& e : desktop.errors) messages << e.message;
    return messages;
}

void WindowFixture::SetUpWindow() {
    m_sandbox = std::make_unique<ProgramSandbox>();
    QVERIFY(m_sandbox->isValid());
    m_desktop = std::make_unique<RecordingDesktop>();
    m_form = StartedWindow(*m_desktop, *m_sandbox);
}

// The form goes first, since it was built over the desktop and sandbox.
void WindowFixture::TearDownWindow() {
    m_form.reset();
    m_desktop.reset();
    m_sandbox.reset();
}

}  // namespace lineshift::test
