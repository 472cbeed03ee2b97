#include "RunInterruption.h"

#include "core/Failure.h"
#include "data/SQLConnection.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// How soon a statement that starts after a cancel is cancelled in turn.
constexpr std::chrono::milliseconds cancelAgainAfter(100);

} // namespace

TRunInterruption::TRunInterruption(TSQLConnection &connection)
{
    if (platform::TerminationSignals *termination = platform::TerminationSignals::installed())
        m_subscription
            = termination->subscribe([this, &connection] { cancelUntilTheRunIsOver(connection); });
}

TRunInterruption::~TRunInterruption()
{
    {
        const std::lock_guard lock(m_mutex);
        m_runOver = true;
    }
    m_runOverChanged.notify_all();
}

// On the watcher thread. A cancel finds nothing to cancel while the run works between two calls
// into the database (on a row it fetched, say), and the run's next statement would then go to
// its end; one that reaches a server between two statements is lost there, though the client
// reports it sent. So again and again until the run is over: the run lets go of this object
// before it rolls back, so its rollback is never cancelled.
void TRunInterruption::cancelUntilTheRunIsOver(TSQLConnection &connection)
{
    std::unique_lock lock(m_mutex);
    do {
        lock.unlock();
        bool cancelled = false;
        const sqldriver::TResult result = connection.cancel(cancelled);
        lock.lock();
        // No failure can be raised here: the run still stops at its next step, and standard
        // error says why that may take longer.
        if (result) {
            std::fprintf(stderr,
                         "tarnwick: the running statement could not be cancelled (driver code "
                         "0x%04X); the run stops after it\n",
                         unsigned(result));
            return;
        }
    } while (!m_runOverChanged.wait_for(lock, cancelAgainAfter, [this] { return m_runOver; }));
}

void TRunInterruption::check()
{
    if (const std::optional<QString> stop = stopText())
        throw TFailure(*stop);
}

void TRunInterruption::pause(std::chrono::milliseconds time)
{
    if (platform::TerminationSignals *termination = platform::TerminationSignals::installed())
        termination->waitForRequest(time);
    else
        std::this_thread::sleep_for(time);
    check();
}

std::optional<QString> TRunInterruption::stopText()
{
    const platform::TerminationSignals *termination = platform::TerminationSignals::installed();
    if (!termination || !termination->requested())
        return std::nullopt;
    return QStringLiteral("The run was stopped because the program was asked to end (%1). "
                          "Nothing was changed.")
        .arg(QString::fromStdString(
            platform::TerminationSignals::signalName(termination->signal())));
}
