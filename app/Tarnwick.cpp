// The program's main block: without arguments the application object, the one window and the
// event loop; with arguments the command line, which needs no display.
#include "CommandLine.h"
#include "FrmTarnwick.h"
#include "TarnwickApplication.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <system_error>

int main(int argc, char *argv[])
{
    // Before any library is loaded, so that one that takes the signals over (the Firebird client
    // at its first attach) finds these handlers in place.
    try {
        platform::TerminationSignals::install();
    } catch (const std::system_error &failure) {
        std::fprintf(stderr, "tarnwick: the system's requests to end are not taken over: %s\n",
                     failure.what());
    }
    if (argc > 1) {
        QCoreApplication application(argc, argv);
        const int status = TCommandLine().run(application.arguments().mid(1));
        // As shells report a program that a signal ended: 128 and the signal's number.
        const platform::TerminationSignals *termination = platform::TerminationSignals::installed();
        if (termination && termination->requested())
            return 128 + (termination->signal() ? termination->signal() : SIGTERM);
        return status;
    }
    TApplication application(argc, argv);
    return application.runMainWindow(FormTarnwick);
}
