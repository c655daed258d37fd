#pragma once

#include <memory>

#include <QStringList>

#include "app/form_main.h"
#include "tests/gui/program_sandbox.h"
#include "tests/gui/recording_desktop.h"

namespace lineshift::test {

// Builds the main window over `desktop` for a program file in `sandbox` and runs its start-up
// (FormCreate); destroying the window runs FormDestroy.
std::unique_ptr<TFormMain> StartedWindow(RecordingDesktop& desktop, const ProgramSandbox& sandbox);

// One program run in a given program folder: several runs in turn over one folder see what
// the earlier ones left there (settings, language files).
struct WindowRun {
    explicit WindowRun(const ProgramSandbox& sandbox);

    // The messages of the error reports shown so far.
    QStringList errors() const;

    RecordingDesktop desktop;
    std::unique_ptr<TFormMain> form;
};

// The per-test set-up of a window test object (a second base next to QObject): each test
// function calls SetUpWindow() from init() and TearDownWindow() from cleanup(), and so gets a
// program folder of its own and a started window over a recording desktop.
class WindowFixture {
protected:
    void SetUpWindow();
    void TearDownWindow();

    std::unique_ptr<ProgramSandbox> m_sandbox;
    std::unique_ptr<RecordingDesktop> m_desktop;
    std::unique_ptr<TFormMain> m_form;
};

}  // namespace lineshift::test
