// The program's main block: without arguments the application object, the one window and the
// event loop; with arguments the command line, which needs no display.
#include "CommandLine.h"
#include "FrmTarnwick.h"
#include "TarnwickApplication.h"

#include "platform/Display.h"
#include "platform/EngineLockFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (const std::string failure = platform::provideEngineLockFolder(); !failure.empty())
        std::fprintf(stderr, "%s\n", failure.c_str());
    if (argc > 1) {
        QCoreApplication application(argc, argv);
        return TCommandLine().run(application.arguments().mid(1));
    }
    if (!platform::windowCanBeShown(argc, argv)) {
        std::fputs("No display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "the command line needs none: see tarnwick --help\n",
                   stderr);
        return 1;
    }
    TApplication application(argc, argv);
    return application.runMainWindow(FormTarnwick);
}
