#include "RunInterruption.h"

#include "data/SQLConnection.h"

#include <chrono>
#include <cstdio>

namespace {

// How soon a statement that starts after a cancel found nothing running is cancelled in turn.
constexpr std::chrono::milliseconds cancelAgainAfter(100);

} // namespace

TRunInterruption::TRunInterruption(TSQLConnection &connection)
{
    if (platform::TerminationSignals *termination = platform::TerminationSignals::installed())
        m_subscription = termination->subscribe(
            [this, &connection] { cancelUntilOneIsCancelled(connection); });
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
// its end: so again until one is cancelled, and no more, since the run's rollback must not be.
void TRunInterruption::cancelUntilOneIsCancelled(TSQLConnection &connection)
{
    std::unique_lock lock(m_mutex);
    do {
        lock.unlock();
        bool cancelled = false;
        const sqldriver::TResult result = connection.cancel(cancelled);
        lock.lock();
        if (cancelled)
            return;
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
    if (const std::optional<runproblem::Stopped> stopped = stop())
        throw TRunFailure(*stopped);
}

std::optional<runproblem::Stopped> TRunInterruption::stop()
{
    const platform::TerminationSignals *termination = platform::TerminationSignals::installed();
    if (!termination || !termination->requested())
        return std::nullopt;
    return runproblem::Stopped {termination->signal()};
}
