#include "RunInterruption.h"

#include "data/SQLConnection.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// How soon a statement that starts after a cancel found nothing running is cancelled in turn.
constexpr std::chrono::milliseconds cancelAgainAfter(100);

} // namespace

TRunInterruption::TRunInterruption(TSQLConnection &connection)
    : m_connection(connection)
{
    if (platform::TerminationSignals *termination = platform::TerminationSignals::installed())
        m_subscription = termination->subscribe([this, &connection] {
            // The cancelling waits for a statement to cancel; meanwhile the watcher goes on to
            // the other connections of a run over several databases, whose statement it may be.
            m_cancelling
                = std::thread([this, &connection] { cancelUntilOneIsCancelled(connection); });
        });
}

TRunInterruption::~TRunInterruption()
{
    {
        const std::lock_guard lock(m_mutex);
        m_runOver = true;
    }
    m_runOverChanged.notify_all();
    // Once no request can start a cancelling, the one started ends; then nothing refuses the
    // connection's statements again.
    m_subscription = {};
    if (m_cancelling.joinable())
        m_cancelling.join();
    m_connection.refuseStatements({});
}

// On a thread of its own. From now on the run's statements are refused before they reach the
// database: a cancel that reaches a server between two statements is lost there, though the
// client reports it sent. The running statement is cancelled; a cancel finds nothing to cancel
// while the run works between two calls into the database (on a row it fetched, say), so again
// until one is cancelled, and no more, since the run's rollback must not be.
void TRunInterruption::cancelUntilOneIsCancelled(TSQLConnection &connection)
{
    // The words are never shown: the run ends in the stop's own failure.
    if (stop())
        connection.refuseStatements(QStringLiteral("The program was asked to end"));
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

void TRunInterruption::pause(std::chrono::milliseconds time)
{
    if (platform::TerminationSignals *termination = platform::TerminationSignals::installed())
        termination->waitForRequest(time);
    else
        std::this_thread::sleep_for(time);
    check();
}

std::optional<runproblem::Stopped> TRunInterruption::stop()
{
    const platform::TerminationSignals *termination = platform::TerminationSignals::installed();
    if (!termination || !termination->requested())
        return std::nullopt;
    return runproblem::Stopped {termination->signal()};
}
