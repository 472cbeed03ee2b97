// The program's main block: the application object, the one window, the event loop.
#include "FailureReport.h"
#include "FrmTarnwick.h"
#include "TarnwickApplication.h"

#include <memory>

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);

    std::unique_ptr<TFormTarnwick> window;
    try {
        window = std::make_unique<TFormTarnwick>();
    } catch (...) {
        FailureReport::showLastResort(std::current_exception());
        return 1;
    }
    FormTarnwick = window.get();
    window->show();
    // A frameless window is not always activated by the window manager (or when there is none).
    window->activateWindow();
    const int exitCode = application.exec();
    FormTarnwick = nullptr;
    return exitCode;
}
