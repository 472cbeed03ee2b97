// The program's main block: with a command of its own the command line, which needs no display
// and loads nothing of Qt Gui or Widgets; otherwise the windows' library beside the program,
// whose entry point takes Qt's own options (-style, -session, ...), opens the window (the main
// window, or with `history --window` the history window) and runs the event loop.
#include "WindowsMain.h"
#include "cli/CommandLine.h"
#include "platform/Display.h"
#include "platform/EngineLockFolder.h"
#include "platform/SharedLibrary.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <system_error>

namespace {

int runCommandLine(int argc, char *argv[])
{
    // Before any library is loaded, so that one that takes the signals over (the Firebird client
    // at its first attach) finds these handlers in place.
    try {
        platform::TerminationSignals::install();
    } catch (const std::system_error &failure) {
        std::fprintf(stderr, "tarnwick: the system's requests to end are not taken over: %s\n",
                     failure.what());
    }
    QCoreApplication application(argc, argv);
    const int status = TCommandLine().run(application.arguments().mid(1));
    // As shells report a program that a signal ended: 128 and the signal's number.
    const platform::TerminationSignals *termination = platform::TerminationSignals::installed();
    if (termination && termination->requested())
        return 128 + (termination->signal() ? termination->signal() : SIGTERM);
    return status;
}

int runWindows(int argc, char *argv[])
{
    // Found beside the program through its run path, as the driver library is.
    const auto library = platform::SharedLibrary::load(TARNWICK_WINDOWS_LIBRARY);
    const auto windowsMain = library.isLoaded()
        ? reinterpret_cast<TarnwickWindowsMain>(library.symbol(TARNWICK_WINDOWS_MAIN))
        : nullptr;
    if (!windowsMain) {
        std::fprintf(stderr, "tarnwick: the windows cannot be opened: %s\n",
                     library.isLoaded() ? "the windows' library has no entry point"
                                        : library.loadError().c_str());
        return 1;
    }
    return windowsMain(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything can load the database client, which reads it once.
    if (const std::string failure = platform::provideEngineLockFolder(); !failure.empty())
        std::fprintf(stderr, "%s\n", failure.c_str());
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (TCommandLine::takes(arguments))
        return runCommandLine(argc, argv);
    if (!platform::windowCanBeShown(argc, argv)) {
        std::fputs("No display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "the command line needs none: see tarnwick --help\n",
                   stderr);
        return 1;
    }
    return runWindows(argc, argv);
}
