#include <exception>

#include <QApplication>
#include <QIcon>

#include "app/error_report.h"
#include "app/form_main.h"
#include "app/program.h"
#include "build_info.h"
#include "platform/fileio.h"
#include "widgets/desktop.h"
#include "widgets/messages.h"

int main(int argc, char** argv) {
    // ProgramState (SourceLines, PageLines, InsideTag) is program-wide and exists before
    // anything else; ProgramFolder stays empty until FormCreate.
    lineshift::platform::RemoveTemporaryFilesOnSignals();
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(":/lineshift.svg"));
    // Lets the desktop match the window to its menu entry (the Wayland app id).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(lineshift::build::kAppId));
    lineshift::widgets::QtDesktop desktop;
    try {
        TFormMain FormMain(desktop);
        FormMain.Start();
        FormMain.show();
        return app.exec();
    } catch (const std::exception& e) {
        // Whatever escapes start-up outside a handler is reported, and the program ends.
        lineshift::app::ReportError(desktop, nullptr, ApplicationTitle,
                                    lineshift::widgets::Messages(), e);
        return 1;
    }
}
