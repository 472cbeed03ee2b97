#pragma once

#include "RunProblem.h"
#include "platform/TerminationSignals.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class TSQLConnection;

// A run caught by the system's request that the program end (SIGTERM at log-out, SIGINT, SIGHUP).
// While this object lives, the request cancels the statement running on the connection, and
// the connection refuses every statement after it, so the run fails at once; check() stops it
// between its own steps. The run lets go of the object before it rolls back. Either way the run
// ends in the stop's failure (runproblem::Stopped), in place of the database's words for a
// cancelled statement. Without the signals taken over (TerminationSignals::install()), nothing
// stops a run.
//
//     try {
//         const TRunInterruption interruption(connection);
//         TRunInterruption::check();  ...  TRunInterruption::check();  commit();
//     } catch (...) {
//         rollback();
//         if (const std::optional<runproblem::Stopped> stop = TRunInterruption::stop())
//             throw TRunFailure(*stop);
//         throw;
//     }
class TRunInterruption
{
public:
    explicit TRunInterruption(TSQLConnection &connection);
    // The run is over: a cancelling still waiting for a statement ends.
    ~TRunInterruption();
    TRunInterruption(const TRunInterruption &) = delete;
    TRunInterruption &operator=(const TRunInterruption &) = delete;

    // Raises the stop's failure once the program has been asked to end.
    static void check();
    // Waits the time given, or less when the program is asked to end meanwhile, and then raises
    // the stop's failure.
    static void pause(std::chrono::milliseconds time);
    // The stop, once the program has been asked to end.
    static std::optional<runproblem::Stopped> stop();

private:
    void cancelUntilOneIsCancelled(TSQLConnection &connection);

    TSQLConnection &m_connection;
    std::mutex m_mutex;
    std::condition_variable m_runOverChanged;
    bool m_runOver = false;
    std::thread m_cancelling;
    // Last, so that it goes first.
    platform::TerminationSignals::Subscription m_subscription;
};
