// The yardstick for bench_window: a bare Qt program, a plain QWidget the designed size of the
// program's window, reporting at its first frame as bench_window does; for memory it then looks
// the code up straight through the Firebird client, attaching the database as the driver does.
// With "startup-text" the plain window holds Qt's own controls with the window's texts, to tell
// what showing text at all costs.
//
//     bench_window_bare startup | startup-text
//     bench_window_bare memory <database> <code>
#include "BareLookup.h"
#include "WindowBench.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The window's captions in the toolkit's own controls, in its default font.
void addTexts(QWidget *window)
{
    window->setWindowTitle(QStringLiteral("會計科目更新"));
    int y = 20;
    for (const QString &caption : {QStringLiteral("原科目編號"), QStringLiteral("新科目編號")}) {
        (new QLabel(caption, window))->move(30, y);
        (new QLineEdit(QStringLiteral("1101"), window))->move(120, y);
        (new QLineEdit(QStringLiteral("現金"), window))->move(280, y);
        y += 32;
    }
    (new QPushButton(QStringLiteral("確定"), window))->move(120, 150);
    (new QPushButton(QStringLiteral("離開"), window))->move(280, 150);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    std::function<bool()> job;
    if (arguments.size() == 2 && (arguments[1] == "startup" || arguments[1] == "startup-text"))
        job = [] { return true; };
    else if (arguments.size() == 4 && arguments[1] == "memory")
        job = [&] {
            return bench::lookUpAndPrintPeak(arguments[2].toLocal8Bit(),
                                             arguments[3].toStdString());
        };
    if (!job) {
        std::fprintf(stderr,
                     "usage: bench_window_bare startup | startup-text\n"
                     "       bench_window_bare memory <database> <code>\n");
        return EXIT_FAILURE;
    }

    QWidget window;
    window.resize(507, 215);
    if (arguments[1] == "startup-text")
        addTexts(&window);
    bench::FirstFrame firstFrame([&job] {
        bench::printTimeSinceStart("to_first_frame");
        QCoreApplication::exit(job() ? EXIT_SUCCESS : EXIT_FAILURE);
    });
    window.show();
    window.activateWindow();
    return application.exec();
}
