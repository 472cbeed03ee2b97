#pragma once

#include "FailureReport.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

// The application object: the title taken from the program file's name, the program icon,
// the failure guard around every event of the loop, and the end of the program when the system
// asks for it (once TerminationSignals are installed).
class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);

    // The program file's name without its folder, cut at its first ".", capitalised:
    // "my.tool" gives "My". It captions the error box.
    QString title() const { return m_title; }
    static QString titleFromProgramFile(const QString &programFilePath);

    // Creates the main window from the arguments, shows it and runs the event loop until the
    // window closes. A failure while the window is being created gets the last-resort report and
    // exit code 1; a window that refused what it was asked to show ends with its exitStatus().
    template<typename Window, typename... Arguments>
    int runMainWindow(Window *&instance, const Arguments &...arguments);

    // Failures escaping an event handler are reported and the loop goes on.
    bool notify(QObject *receiver, QEvent *event) override;

    // Runs an event handler of the window inside the guard, so its failure is reported without
    // travelling through the toolkit's own frames.
    static void guard(const std::function<void()> &handler);

    // The report operation: a silent abort is dropped, any other failure is shown.
    void handleException(std::exception_ptr failure);

    // The first window created; the error box hands the activation back to it when no other
    // window was active.
    QWidget *mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWidget *window) { m_mainWindow = window; }

private:
    // The system asked the program to end: the main window closes as Alt+F4 closes it, and every
    // event loop ends, those of boxes open over the window too, with exit code 0.
    void endOnRequest();

    QString m_title;
    QPointer<QWidget> m_mainWindow;
    platform::TerminationSignals::Subscription m_terminationRequest;
};

template<typename Window, typename... Arguments>
int TApplication::runMainWindow(Window *&instance, const Arguments &...arguments)
{
    std::unique_ptr<Window> window;
    try {
        window = std::make_unique<Window>(arguments...);
    } catch (...) {
        FailureReport::showLastResort(std::current_exception());
        return 1;
    }
    instance = window.get();
    window->show();
    // A frameless window is not always activated by the window manager (or when there is none).
    window->activateWindow();
    const int exitCode = exec();
    instance = nullptr;
    if constexpr (requires { window->exitStatus(); })
        return exitCode ? exitCode : window->exitStatus();
    else
        return exitCode;
}
