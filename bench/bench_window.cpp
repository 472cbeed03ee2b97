// The program's main block (app/Tarnwick.cpp) with one addition: once the window's first frame
// is painted, it reports and quits, or first does one of the operator's jobs through the
// window's own handlers and reports on that.
//
//     bench_window startup                               time to the first frame
//     bench_window history                               the same for the history window, its
//                                                        list of runs painted
//     bench_window memory <code>                          peak memory after looking the code up
//     bench_window recode <old code> <new code> <name>    processor time of one re-coding run
//
// The window finds its database as the program does, through the named connection Halvane, and
// the history window the journal in the user's data folder.
#include "WindowBench.h"
#include "app/FrmHistory.h"
#include "app/FrmTarnwick.h"
#include "app/TarnwickApplication.h"
#include "core/Failure.h"
#include "skin/SkinButton.h"
#include "skin/SkinEdit.h"

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

TSkinEdit *field(const char *name)
{
    return FormTarnwick->findChild<TSkinEdit *>(name);
}

// Looks the code up as leaving the old code's field does; the name shows it was found.
bool lookUp(const QString &code)
{
    field("bsSkinEdit1")->setText(code);
    FormTarnwick->bsSkinEdit1Exit(field("bsSkinEdit1"));
    if (field("bsSkinEdit3")->text().isEmpty())
        return false;
    bench::printPeakMemory();
    return true;
}

// The confirm handler with the fields filled, the connection not yet open (as isql-fb, the
// yardstick, attaches too), and the notice box closed as soon as it is up.
bool recode(const QString &oldCode, const QString &newCode, const QString &newName)
{
    field("bsSkinEdit1")->setText(oldCode);
    field("bsSkinEdit2")->setText(newCode);
    field("bsSkinEdit4")->setText(newName);
    QTimer boxCloser;
    boxCloser.callOnTimeout([] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            box->accept();
    });
    boxCloser.start(0);

    const double processorStart = bench::processorMicroseconds();
    const auto clockStart = std::chrono::steady_clock::now();
    FormTarnwick->bsSkinButton1Click(FormTarnwick->findChild<TSkinButton *>("bsSkinButton1"));
    const std::chrono::duration<double, std::milli> clock
        = std::chrono::steady_clock::now() - clockStart;
    std::printf("cpu_ms_recode %.3f\n", (bench::processorMicroseconds() - processorStart) / 1e3);
    std::printf("clock_ms_recode %.3f\n", clock.count());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    std::function<bool()> job;
    const bool history = arguments.size() == 2 && arguments[1] == "history";
    if (history || (arguments.size() == 2 && arguments[1] == "startup"))
        job = [] { return true; };
    else if (arguments.size() == 3 && arguments[1] == "memory")
        job = [code = arguments[2]] { return lookUp(code); };
    else if (arguments.size() == 5 && arguments[1] == "recode")
        job = [=] { return recode(arguments[2], arguments[3], arguments[4]); };
    if (!job) {
        std::fprintf(stderr,
                     "usage: bench_window startup\n"
                     "       bench_window history\n"
                     "       bench_window memory <code>\n"
                     "       bench_window recode <old code> <new code> <new name>\n");
        return EXIT_FAILURE;
    }

    bench::FirstFrame firstFrame([&job] {
        bench::printTimeSinceStart("to_first_frame");
        try {
            QCoreApplication::exit(job() ? EXIT_SUCCESS : EXIT_FAILURE);
        } catch (const TFailure &failure) {
            std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
            QCoreApplication::exit(EXIT_FAILURE);
        }
    });

    // The rest is the program's main block.
    return history ? application.runMainWindow(FormHistory)
                   : application.runMainWindow(FormTarnwick);
}
