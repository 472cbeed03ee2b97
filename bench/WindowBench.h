#pragma once

#include "BenchTimer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <utility>

// What the window benchmarks share, ours and the bare Qt program alike: when the first frame
// is out, and how the time since the start of the process and the peak memory are read.
namespace bench {

// Calls `then` once, after the first paint pass of a window: the top-level widget's paint event
// opens that pass, and a queued call runs only when the whole pass, the children and the flush
// of the backing store included, is over. It watches the whole application, so it needs no hold
// on the window before it is shown.
class FirstFrame : public QObject
{
public:
    explicit FirstFrame(std::function<void()> then)
        : m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QMetaObject::invokeMethod(this, m_then, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

// Prints the processor time the process has used since it started, and the time on the clock
// since BENCH_LAUNCHED, the microseconds since the epoch at which the script launched it.
inline void printTimeSinceStart(const char *what)
{
    std::printf("cpu_ms_%s %.3f\n", what, processorMicroseconds() / 1e3);
    if (const char *launched = std::getenv("BENCH_LAUNCHED")) {
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        const double nowMicroseconds = double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
        std::printf("clock_ms_%s %.3f\n", what,
                    (nowMicroseconds - std::strtod(launched, nullptr)) / 1e3);
    }
}

// The most memory the process has held resident so far.
inline void printPeakMemory()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            std::printf("peak_rss_kb %s\n", line.mid(6).trimmed().split(' ').value(0).constData());
    }
}

} // namespace bench
