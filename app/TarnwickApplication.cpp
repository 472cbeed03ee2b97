#include "TarnwickApplication.h"

#include "FailureReport.h"
#include "RunTexts.h"
#include "core/Failure.h"
#include "core/FailureText.h"

#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "resources/tarnwick.xpm"

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_title(titleFromProgramFile(applicationFilePath()))
{
    setWindowIcon(QIcon(QPixmap::fromImage(QImage(tarnwickIcon))));
    if (platform::TerminationSignals *termination = platform::TerminationSignals::installed()) {
        // From the watcher's thread to the window's.
        m_terminationRequest = termination->subscribe([this] {
            QMetaObject::invokeMethod(this, &TApplication::endOnRequest, Qt::QueuedConnection);
        });
    }
}

void TApplication::endOnRequest()
{
    if (m_mainWindow)
        m_mainWindow->close();
    // The close ends the loops of the window's own boxes; this ends every other one too (the
    // error box belongs to no window), and every exec() after it returns at once: the report
    // of a run the request stopped waits for no operator.
    QCoreApplication::exit(0);
}

QString TApplication::titleFromProgramFile(const QString &programFilePath)
{
    const QString fileName = QFileInfo(programFilePath).fileName();
    const QString stem = fileName.section(u'.', 0, 0);
    if (stem.isEmpty())
        return stem;
    return stem.left(1).toUpper() + stem.mid(1).toLower();
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(std::current_exception());
        return true;
    }
}

void TApplication::guard(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        static_cast<TApplication *>(instance())->handleException(std::current_exception());
    }
}

void TApplication::handleException(std::exception_ptr failure)
{
    // A button that was being pressed lets go, so no click follows the report.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();

    try {
        std::rethrow_exception(failure);
    } catch (const TSilentAbort &) {
        return;
    } catch (const TFailure &shown) {
        QPointer<QWidget> activeWindow = QApplication::activeWindow();
        QPointer<QWidget> focus = QApplication::focusWidget();
        FailureReport::showErrorBox(m_title, FailureText::boxText(RunTexts::failure(shown)));
        // A box that closed just before this one may have been the active window.
        QWidget *restored
            = activeWindow && activeWindow->isVisible() ? activeWindow.get() : m_mainWindow.get();
        if (restored) {
            restored->activateWindow();
            if (focus && focus->window() == restored)
                focus->setFocus(Qt::ActiveWindowFocusReason);
        }
    } catch (...) {
        FailureReport::showLastResort(std::current_exception());
    }
}
