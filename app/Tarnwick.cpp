// The program's main block: without arguments the application object, the one window and the
// event loop; with arguments the command line, which needs no display.
#include "FrmTarnwick.h"
#include "TarnwickApplication.h"
#include "cli/CommandLine.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    if (argc > 1) {
        QCoreApplication application(argc, argv);
        return TCommandLine().run(application.arguments().mid(1));
    }
    TApplication application(argc, argv);
    return application.runMainWindow(FormTarnwick);
}
