#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace platform {

// The system's requests that the program end: SIGTERM (log-out, shutdown, kill), SIGINT (Ctrl+C
// on its terminal) and SIGHUP (its terminal gone); on Windows Ctrl+C, Ctrl+Break and the
// console's close, where there is a console. install() takes them over at the very start of
// main, before any library is loaded: a library may take them over in turn (the Firebird client
// does at its first attach), and the Firebird client keeps calling the handler it found.
//
// The handlers only note the signal; a watcher thread of this unit's own runs the subscribers,
// once, at the first request: every later signal belongs to the same request. A signal that the
// process was started ignoring (nohup, a background job of a script) stays ignored.
//
//     platform::TerminationSignals::install();                    // first thing in main
//     auto subscription = platform::TerminationSignals::installed()->subscribe([] { ... });
class TerminationSignals
{
public:
    using Subscriber = std::function<void()>;

    // A subscriber's registration: the subscriber is not run once this is gone, and the
    // destructor waits for a run in progress.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        ~Subscription();

    private:
        friend class TerminationSignals;
        Subscription(TerminationSignals *owner, std::uint64_t id)
            : m_owner(owner)
            , m_id(id)
        { }

        TerminationSignals *m_owner = nullptr;
        std::uint64_t m_id = 0;
    };

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Takes the signals over and starts the watcher, once in the life of the process; a later
    // call gives the same object, which lives until the process ends. Raises std::system_error
    // when the system gives no pipe or thread.
    static TerminationSignals &install();
    // The object install() made; null before.
    static TerminationSignals *installed();

    // Runs the subscriber once, on the watcher thread: at the request, or as soon as it is
    // subscribed when the request came before. A subscriber must not raise, subscribe or drop a
    // subscription; those who do wait while it runs.
    [[nodiscard]] Subscription subscribe(Subscriber subscriber);

    // A request that reached someone else first: a library that caught the signal itself tells
    // it here, with the signal's number, or 0 when it was not told which. Safe in a signal
    // handler.
    void request(int signal) noexcept;

    // True once the request has come to the watcher, as its subscribers begin to run.
    bool requested() const { return m_requested.load(); }
    // Waits up to the time given, and no longer once the request has come; whether it has.
    bool waitForRequest(std::chrono::milliseconds timeout);
    // The number of the first signal of the request that came with one; 0 before, or when none
    // did.
    int signal() const { return m_signal.load(); }
    // "SIGTERM", "SIGINT", "SIGHUP"; "signal N" for another, "a signal" for 0.
    static std::string signalName(int signal);

private:
    TerminationSignals() = default;

    void watch();
    int numberFollowing();
    void deliver(int signal);
    void unsubscribe(std::uint64_t id);

    struct Entry
    {
        Subscriber subscriber;
        bool ran = false;
    };

    std::mutex m_mutex;
    std::map<std::uint64_t, Entry> m_subscribers;
    std::uint64_t m_lastId = 0;
    std::atomic<bool> m_requested {false};
    std::mutex m_waitMutex;
    std::condition_variable m_requestCame;
    std::atomic<int> m_signal {0};
};

} // namespace platform
