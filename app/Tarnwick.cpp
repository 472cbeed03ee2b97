// The program's main block: with a command of its own the command line, which needs no display;
// otherwise the application object, which takes Qt's own options (-style, -session, ...), the
// window (the main window, or with `history --window` the history window) and the event loop.
#include "FrmHistory.h"
#include "FrmTarnwick.h"
#include "TarnwickApplication.h"
#include "cli/CommandLine.h"
#include "platform/Display.h"
#include "platform/EngineLockFolder.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <system_error>

int main(int argc, char *argv[])
{
    // Before anything can load the database client, which reads it once.
    if (const std::string failure = platform::provideEngineLockFolder(); !failure.empty())
        std::fprintf(stderr, "%s\n", failure.c_str());
    // Before any library is loaded, so that one that takes the signals over (the Firebird client
    // at its first attach) finds these handlers in place.
    try {
        platform::TerminationSignals::install();
    } catch (const std::system_error &failure) {
        std::fprintf(stderr, "tarnwick: the system's requests to end are not taken over: %s\n",
                     failure.what());
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (TCommandLine::takes(arguments)) {
        QCoreApplication application(argc, argv);
        const int status = TCommandLine().run(application.arguments().mid(1));
        // As shells report a program that a signal ended: 128 and the signal's number.
        const platform::TerminationSignals *termination = platform::TerminationSignals::installed();
        if (termination && termination->requested())
            return 128 + (termination->signal() ? termination->signal() : SIGTERM);
        return status;
    }
    if (!platform::windowCanBeShown(argc, argv)) {
        std::fputs("No display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "the command line needs none: see tarnwick --help\n",
                   stderr);
        return 1;
    }
    TApplication application(argc, argv);
    // What Qt did not take is no option of the main window's.
    const QStringList left = application.arguments().mid(1);
    if (left.isEmpty())
        return application.runMainWindow(FormTarnwick);
    if (TCommandLine::opensHistoryWindow(left))
        return application.runMainWindow(FormHistory);
    return TCommandLine().run(left);
}
