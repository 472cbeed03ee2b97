#include "WindowsMain.h"

#include "FrmHistory.h"
#include "FrmTarnwick.h"
#include "TarnwickApplication.h"
#include "cli/CommandLine.h"
#include "platform/TerminationSignals.h"

#include <cstdio>
#include <optional>
#include <system_error>

#ifdef _WIN32
#define TARNWICK_EXPORT __declspec(dllexport)
#else
#define TARNWICK_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TARNWICK_EXPORT int tarnwickWindowsMain(int argc, char *argv[])
{
    // Before the window can load the database client, which takes the signals over at its first
    // attach and keeps calling the handlers it finds.
    try {
        platform::TerminationSignals::install();
    } catch (const std::system_error &failure) {
        std::fprintf(stderr, "tarnwick: the system's requests to end are not taken over: %s\n",
                     failure.what());
    }
    TApplication application(argc, argv);
    // What Qt did not take is no option of the main window's.
    const QStringList left = application.arguments().mid(1);
    if (left.isEmpty())
        return application.runMainWindow(FormTarnwick);
    if (const std::optional<QStringList> connections = TCommandLine::opensHistoryWindow(left))
        return application.runMainWindow(FormHistory, *connections);
    return TCommandLine().run(left);
}
