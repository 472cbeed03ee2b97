// The yardstick for the program's start to its first frame with the cost of text taken in: a
// plain Qt window showing what the program's window shows in the toolkit's own controls, in the
// same fonts and at the same places (labels, four empty line edits, two buttons, a half-full
// progress bar), with the window's caption drawn inside it in the caption's bold face, as the
// program's frameless window draws its own. It reports at its first frame as bench_window does;
// for memory it then looks the code up straight through the Firebird client, as
// bench_window_bare does, the floor for the window with a code looked up.
//
//     bench_window_texts
//     bench_window_texts memory <database> <code>
#include "BareLookup.h"
#include "WindowBench.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Arial in the pixel sizes the program's skin fonts come to: a 14-pixel cell, regular or bold.
QFont arial(bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

template<typename Control>
Control *place(Control *control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
    control->setFont(arial());
    return control;
}

// The controls at their places in the program's window: its frame leaves 4 pixels at the left
// and 30 above the client area, and the middle and bottom panels start 41 and 174 pixels down.
void addControls(QWidget *window)
{
    constexpr int left = 4;
    constexpr int middle = 30 + 41;
    constexpr int bottom = 30 + 174;
    auto *caption = new QLabel(window->windowTitle(), window);
    caption->setGeometry(left, 4, 507, 26);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(arial(true));
    place(new QLabel(QStringLiteral("原科目編號"), window), left + 32, middle + 24, 75, 16);
    place(new QLabel(QStringLiteral("新科目編號"), window), left + 32, middle + 56, 75, 16);
    place(new QLineEdit(window), left + 128, middle + 24, 121, 18);
    place(new QLineEdit(window), left + 128, middle + 56, 121, 18);
    place(new QLineEdit(window), left + 248, middle + 24, 217, 18);
    place(new QLineEdit(window), left + 249, middle + 56, 217, 18);
    auto *gauge = place(new QProgressBar(window), left + 1, middle + 120, 505, 12);
    gauge->setValue(50);
    gauge->setTextVisible(false);
    place(new QPushButton(QStringLiteral("確定"), window), left + 160, bottom + 8, 75, 28);
    place(new QPushButton(QStringLiteral("離開"), window), left + 272, bottom + 8, 75, 28);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    std::function<bool()> job;
    if (arguments.size() == 1)
        job = [] { return true; };
    else if (arguments.size() == 4 && arguments[1] == "memory")
        job = [&] {
            return bench::lookUpAndPrintPeak(arguments[2].toLocal8Bit(),
                                             arguments[3].toStdString());
        };
    if (!job) {
        std::fprintf(stderr,
                     "usage: bench_window_texts\n"
                     "       bench_window_texts memory <database> <code>\n");
        return EXIT_FAILURE;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("會計科目更新"));
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    window.setFont(windowFont);
    window.resize(507 + 4 + 4, 215 + 30 + 4);
    addControls(&window);
    bench::FirstFrame firstFrame([&job] {
        bench::printTimeSinceStart("to_first_frame");
        QCoreApplication::exit(job() ? EXIT_SUCCESS : EXIT_FAILURE);
    });
    window.show();
    window.activateWindow();
    return application.exec();
}
