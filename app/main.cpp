#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>

#include <QApplication>
#include <QIcon>

#include "app/error_report.h"
#include "app/form_main.h"
#include "app/program.h"
#include "build_info.h"
#include "localization/messages.h"
#include "platform/fileio.h"
#include "widgets/desktop.h"

using namespace Qt::StringLiterals;

namespace {

// --help and --version are answered on standard output before Qt starts, so they need no
// display and open no window. Returns the exit status, or -1 when the window is to open.
int AnswerInformationOption(int argc, char** argv) {
    if (argc != 2) return -1;
    const char* option = argv[1];
    if (std::strcmp(option, "--version") == 0) {
        std::cout << "lineshift (" << lineshift::build::kProductName << ") "
                  << lineshift::build::kVersion << "\n"
                  << "License " << lineshift::build::kLicense
                  << ": see the LICENSE file that comes with the program.\n";
    } else if (std::strcmp(option, "--help") == 0) {
        std::cout << "usage: lineshift [--help|--version]\n"
                  << "\n"
                  << "Opens the window that converts HTML files to text and text files to HTML\n"
                  << "pages in batches. lineshift-cli converts from the command line.\n"
                  << "\n"
                  << "  --help      show this help and exit\n"
                  << "  --version   show the version and exit\n";
    } else {
        return -1;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "lineshift: standard output: " << std::strerror(errno) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = AnswerInformationOption(argc, argv); status >= 0) return status;
    // ProgramState, the window's one ConversionState (SourceLines, PageLines and InsideTag are
    // its fields), exists before anything else; ProgramFolder stays empty until FormCreate.
    lineshift::platform::RemoveTemporaryFilesOnSignals();
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(u":/lineshift.svg"_s));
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
                                    lineshift::localization::Messages(), e);
        return 1;
    }
}
