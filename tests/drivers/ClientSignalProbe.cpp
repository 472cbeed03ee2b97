// One case of the Firebird client's own handling of SIGINT and SIGTERM, in a process of its own,
// since the client shuts every attachment of the process down for good: tst_clientsignals runs
// it and reads what it saw.
//
//     client_signal_probe <database> <signal> <before: handler|ignored|default>
//                         <confirmation|driver> [password]
//
// It installs a handler of its own first, or ignores the signals, when asked; registers a shutdown
// confirmation that declines the first shutdown and lets the next go ahead, or, for "driver",
// leaves that to the driver library and sets the driver's shutdown request handler; attaches the
// database (an embedded file, or with the password one on a server) through the bare client or
// the driver; and sends itself the signal twice. After
// each signal it waits (30 seconds at most) for what should follow, then prints what it saw:
//
//     taken at attach: SIGINT SIGTERM
//     confirmation: reason -5, mask 1, on another thread
//     after signal 1: works                           (or "shut down: connection shutdown")
//     earlier handler called: 0
//     driver's handler called: 0
//
// The client starts the thread that carries its shutdown out at its first attach, and in some
// processes that thread ends before it serves (a race inside the client): such a process never
// answers a signal. When the first signal brings no answer within 5 seconds, the probe ends
// with exit code 3 and the case is tried afresh.
#include "sqldriver/Ref.h"
#include "sqldriver/SqlDriver.h"
#include "support/BareClient.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bareclient;
using sqldriver::Ref;

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> earlierHandlerCalls {0};
std::atomic<int> driverHandlerCalls {0};
std::atomic<int> confirmations {0};
std::mutex confirmationsMutex;
std::vector<std::string> confirmationLines;
std::thread::id mainThread;

void earlierHandler(int)
{
    ++earlierHandlerCalls;
}

int confirm(const int reason, const int mask, void *)
{
    // The shutdown at exit is none of this probe's business.
    if (reason != fb_shutrsn_signal)
        return 0;
    {
        const std::lock_guard lock(confirmationsMutex);
        confirmationLines.push_back(
            "confirmation: reason " + std::to_string(reason) + ", mask " + std::to_string(mask)
            + (std::this_thread::get_id() == mainThread ? ", on the main thread"
                                                        : ", on another thread"));
    }
    // The first is declined, the next go ahead.
    return ++confirmations == 1 ? 1 : 0;
}

void onShutdownRequest(void *)
{
    ++driverHandlerCalls;
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

std::vector<void *> handlersNow()
{
    std::vector<void *> handlers;
    for (const int signal : handledSignals) {
        struct sigaction current = {};
        sigaction(signal, nullptr, &current);
        handlers.push_back(current.sa_flags & SA_SIGINFO
                               ? reinterpret_cast<void *>(current.sa_sigaction)
                               : reinterpret_cast<void *>(current.sa_handler));
    }
    return handlers;
}

bool waitFor(const std::function<bool()> &condition,
             std::chrono::seconds within = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

// The attachment under test, reached through the bare client or through the driver.
class Attachment
{
public:
    virtual ~Attachment() = default;
    // Empty when a statement goes through; the client's words otherwise.
    virtual std::string failure() = 0;
};

class BareAttachment : public Attachment
{
public:
    BareAttachment(IMaster *master, const char *database, const char *password)
        : m_master(master)
        , m_status(master->getStatus())
    {
        try {
            m_attachment = attach(master, m_status, database, "SYSDBA", password);
        } catch (...) {
            m_status.dispose();
            throw;
        }
    }

    ~BareAttachment() override
    {
        // A shut down attachment cannot be detached, only let go of.
        CheckStatusWrapper detaching(m_master->getStatus());
        m_attachment->detach(&detaching);
        if (detaching.getState() & IStatus::STATE_ERRORS)
            m_attachment->release();
        detaching.dispose();
        m_status.dispose();
    }

    std::string failure() override
    {
        try {
            runAsText(m_status, m_attachment, "select 1 from RDB$DATABASE");
            return {};
        } catch (const FbException &failure) {
            return firstLine(failureText(m_master, failure));
        }
    }

private:
    IMaster *m_master;
    ThrowStatusWrapper m_status;
    IAttachment *m_attachment = nullptr;
};

class DriverAttachment : public Attachment
{
public:
    DriverAttachment(const char *database, const char *password)
    {
        void *library = dlopen("libsqlfb.so", RTLD_NOW);
        const auto getDriver = library
            ? reinterpret_cast<sqldriver::GetDriverFunc>(dlsym(library, "getSQLDriverFIREBIRD"))
            : nullptr;
        if (!getDriver || getDriver("libfbclient.so.2", "", m_driver.receive()))
            throw std::runtime_error("the driver library cannot be loaded");
        if (m_driver->setShutdownRequestHandler(onShutdownRequest, nullptr)
            || m_driver->getSQLConnection(m_connection.receive())
            || m_connection->connect(database, "SYSDBA", password ? password : ""))
            throw std::runtime_error("the driver cannot connect");
    }

    std::string failure() override
    {
        Ref<sqldriver::ISQLCommand> command;
        Ref<sqldriver::ISQLCursor> cursor;
        sqldriver::ISQLObject *failing = m_connection.get();
        if (!m_connection->getSQLCommand(command.receive())) {
            failing = command.get();
            if (!command->prepare("select 1 from RDB$DATABASE", 0)
                && !command->execute(cursor.receive()) && cursor && !cursor->next())
                return {};
        }
        std::int32_t length = 0;
        failing->getErrorMessageLen(&length);
        std::string message(std::size_t(length) + 1, '\0');
        failing->getErrorMessage(message.data());
        message.resize(std::size_t(length));
        return firstLine(message);
    }

private:
    Ref<sqldriver::ISQLDriver> m_driver;
    Ref<sqldriver::ISQLConnection> m_connection;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: %s <database> <signal> <handler|ignored|default> "
                     "<confirmation|driver> [password]\n",
                     argv[0]);
        return 2;
    }
    const char *database = argv[1];
    const char *password = argc == 6 ? argv[5] : nullptr;
    const int signal = std::atoi(argv[2]);
    const bool earlier = std::strcmp(argv[3], "handler") == 0;
    const bool ignored = std::strcmp(argv[3], "ignored") == 0;
    const bool throughDriver = std::strcmp(argv[4], "driver") == 0;
    mainThread = std::this_thread::get_id();

    if (earlier || ignored) {
        struct sigaction action = {};
        action.sa_handler = earlier ? earlierHandler : SIG_IGN;
        sigemptyset(&action.sa_mask);
        for (const int handled : handledSignals)
            sigaction(handled, &action, nullptr);
    }
    IMaster *master = loadClient();
    if (!master)
        return 1;
    if (!throughDriver) {
        using Register = decltype(&fb_shutdown_callback);
        const auto registerCallback = reinterpret_cast<Register>(
            dlsym(dlopen("libfbclient.so.2", RTLD_NOW), "fb_shutdown_callback"));
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        if (!registerCallback || registerCallback(status, confirm, fb_shut_confirmation, nullptr)
            || status[1]) {
            std::fprintf(stderr, "the confirmation cannot be registered\n");
            return 1;
        }
    }

    const std::vector<void *> before = handlersNow();
    std::unique_ptr<Attachment> attachment;
    try {
        if (throughDriver)
            attachment = std::make_unique<DriverAttachment>(database, password);
        else
            attachment = std::make_unique<BareAttachment>(master, database, password);
    } catch (const FbException &failure) {
        printFailure(master, failure);
        return 1;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    const std::vector<void *> after = handlersNow();
    std::string taken;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i])
            taken += std::string(taken.empty() ? "" : " ") + signalName(handledSignals[i]);
    }
    std::printf("taken at attach: %s\n", taken.c_str());

    std::vector<std::string> outcomes;
    for (int round = 1; round <= 2; ++round) {
        kill(getpid(), signal);
        const std::atomic<int> &told = throughDriver ? driverHandlerCalls : confirmations;
        // A thread that serves answers at once; one that does not never will.
        bool seen = waitFor([&] { return told.load() >= round; },
                            std::chrono::seconds(round == 1 ? 5 : 30));
        if (!seen && round == 1) {
            std::printf("the client runs no shutdown thread in this process\n");
            return 3;
        }
        if (earlier)
            seen = seen && waitFor([&] { return earlierHandlerCalls.load() >= round; });
        // The second shutdown is confirmed, and follows the confirmation; a statement it catches
        // half-way may fail in other words than every one after it.
        if (!throughDriver && round == 2)
            seen = seen && waitFor([&] {
                       const std::string failure = attachment->failure();
                       return !failure.empty() && failure == attachment->failure();
                   });
        const std::string failure = attachment->failure();
        outcomes.push_back("after signal " + std::to_string(round) + ": "
                           + (failure.empty() ? "works" : "shut down: " + failure)
                           + (seen ? "" : " (what should follow did not come within 30 s)"));
    }
    {
        const std::lock_guard lock(confirmationsMutex);
        for (const std::string &line : confirmationLines)
            std::printf("%s\n", line.c_str());
    }
    for (const std::string &line : outcomes)
        std::printf("%s\n", line.c_str());
    std::printf("earlier handler called: %d\n", earlierHandlerCalls.load());
    std::printf("driver's handler called: %d\n", driverHandlerCalls.load());
    std::fflush(stdout);
    // After a shutdown it confirmed, the client's thread may still be unloading the engine when
    // the probe is done; leaving through exit() then races it and crashes in about one process
    // in twenty here. Nothing is left to learn, so the probe ends at once.
    std::_Exit(0);
}
