// The program's main block: the application object, the one window, the event loop.
#include "FrmTarnwick.h"
#include "TarnwickApplication.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    return application.runMainWindow(FormTarnwick);
}
