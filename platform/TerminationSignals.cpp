#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

std::atomic<TerminationSignals *> instance {nullptr};

// How long a request that came without its signal's number waits for the number to follow.
constexpr std::chrono::milliseconds numberWait(200);

// Read by the watcher, written by the handlers; open for the life of the process, since a
// handler may run until its very end.
int wakeUp[2] = {-1, -1};

// All a handler may safely do: put the signal's number down the pipe. A full pipe drops it,
// which loses nothing: any byte already there is the same request.
void noteSignal(int signal)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
#ifdef _WIN32
    _write(wakeUp[1], &byte, 1);
#else
    [[maybe_unused]] const ssize_t written = write(wakeUp[1], &byte, 1);
#endif
    errno = savedErrno;
}

[[noreturn]] void failWithErrno(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

#ifdef _WIN32

BOOL WINAPI onConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        noteSignal(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        noteSignal(SIGBREAK);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        noteSignal(SIGTERM);
        return TRUE;
    default:
        return FALSE;
    }
}

void openWakeUpPipe()
{
    if (_pipe(wakeUp, 256, _O_BINARY) != 0)
        failWithErrno("pipe");
}

template<class Start> void startWatcher(Start start)
{
    start();
}

// A windowed program has no console, and nothing of the console's to take over.
void takeOverSignals()
{
    if (GetConsoleWindow() && !SetConsoleCtrlHandler(onConsoleControl, TRUE))
        throw std::system_error(int(GetLastError()), std::system_category(),
                                "SetConsoleCtrlHandler");
}

#else

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

void openWakeUpPipe()
{
    if (pipe2(wakeUp, O_CLOEXEC) != 0)
        failWithErrno("pipe");
    // A handler must never block, however full the pipe.
    if (fcntl(wakeUp[1], F_SETFL, O_NONBLOCK) != 0)
        failWithErrno("fcntl");
}

// The watcher takes none of the signals itself, so that its reading is never interrupted; the
// new thread inherits the mask the starting thread has meanwhile.
template<class Start> void startWatcher(Start start)
{
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (const int signal : handledSignals)
        sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    try {
        start();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void takeOverSignals()
{
    for (const int signal : handledSignals) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) != 0)
            failWithErrno("sigaction");
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(signal, &action, nullptr) != 0)
            failWithErrno("sigaction");
    }
}

#endif

} // namespace

TerminationSignals::Subscription::Subscription(Subscription &&other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{ }

TerminationSignals::Subscription &
TerminationSignals::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        const Subscription replaced(std::move(*this));
        m_owner = std::exchange(other.m_owner, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

TerminationSignals::Subscription::~Subscription()
{
    if (m_owner)
        m_owner->unsubscribe(m_id);
}

TerminationSignals &TerminationSignals::install()
{
    static std::mutex installing;
    const std::lock_guard lock(installing);
    if (TerminationSignals *existing = instance.load())
        return *existing;
    openWakeUpPipe();
    // Never destroyed: the handlers and the watcher may run until the process has ended.
    auto *termination = new TerminationSignals;
    startWatcher([termination] { std::thread(&TerminationSignals::watch, termination).detach(); });
    takeOverSignals();
    instance.store(termination);
    return *termination;
}

TerminationSignals *TerminationSignals::installed()
{
    return instance.load();
}

TerminationSignals::Subscription TerminationSignals::subscribe(Subscriber subscriber)
{
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(m_mutex);
        id = ++m_lastId;
        m_subscribers.emplace(id, Entry {std::move(subscriber)});
    }
    // Late, but still the watcher's to run.
    if (m_requested.load())
        noteSignal(0);
    return {this, id};
}

void TerminationSignals::unsubscribe(std::uint64_t id)
{
    const std::lock_guard lock(m_mutex);
    m_subscribers.erase(id);
}

void TerminationSignals::request(int signal) noexcept
{
    noteSignal(signal);
}

void TerminationSignals::watch()
{
    for (;;) {
        unsigned char signal = 0;
#ifdef _WIN32
        const int read = _read(wakeUp[0], &signal, 1);
#else
        const ssize_t read = ::read(wakeUp[0], &signal, 1);
#endif
        if (read == 1)
            deliver(signal ? signal : numberFollowing());
        // The write end is never closed, so nothing but an interruption can come here.
        else if (errno != EINTR)
            return;
    }
}

// A library that caught the signal tells of it without its number, and the handler's own byte,
// which has it, is then on its way: a moment's wait for it, so that the request says which
// signal it was.
int TerminationSignals::numberFollowing()
{
    if (m_signal.load() != 0)
        return 0;
#ifndef _WIN32
    pollfd ready {wakeUp[0], POLLIN, 0};
    unsigned char signal = 0;
    while (::poll(&ready, 1, int(numberWait.count())) == 1 && ::read(wakeUp[0], &signal, 1) == 1) {
        if (signal != 0)
            return signal;
    }
#endif
    return 0;
}

void TerminationSignals::deliver(int signal)
{
    // A library that caught the signal may tell before the handler's own byte arrives: the
    // number is taken from whichever comes with one.
    int unknown = 0;
    if (signal != 0)
        m_signal.compare_exchange_strong(unknown, signal);
    {
        const std::lock_guard waking(m_waitMutex);
        m_requested.store(true);
    }
    m_requestCame.notify_all();
    const std::lock_guard lock(m_mutex);
    for (auto &[id, entry] : m_subscribers) {
        if (!std::exchange(entry.ran, true))
            entry.subscriber();
    }
}

bool TerminationSignals::waitForRequest(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_waitMutex);
    return m_requestCame.wait_for(lock, timeout, [this] { return m_requested.load(); });
}

std::string TerminationSignals::signalName(int signal)
{
    switch (signal) {
    case 0:
        return "a signal";
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
#ifdef SIGHUP
    case SIGHUP:
        return "SIGHUP";
#endif
#ifdef SIGBREAK
    case SIGBREAK:
        return "SIGBREAK";
#endif
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace platform
