#include "FirebirdSignalShutdown.h"

#include "FirebirdClient.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace fbdriver::signalshutdown {

namespace {

// With its calling convention, as the client's header declares it.
using RegisterShutdownCallback = decltype(&fb_shutdown_callback);

std::mutex handlerMutex;
sqldriver::ShutdownRequestHandler handler = nullptr;
void *handlerContext = nullptr;

int confirmShutdown(const int reason, const int /*mask*/, void * /*arg*/)
{
    // The shutdown at the process's exit, and any other, goes ahead.
    if (reason != fb_shutrsn_signal)
        return 0;
    const std::lock_guard lock(handlerMutex);
    if (!handler)
        return 0;
    handler(handlerContext);
    return 1;
}

} // namespace

bool watch(const FirebirdClient &client)
{
    static std::mutex watchedMutex;
    static std::vector<void *> watched;
    void *const registration = client.symbol("fb_shutdown_callback");
    if (!registration)
        return false;
    const std::lock_guard lock(watchedMutex);
    // The client keeps every callback registered with it, for the life of the process.
    if (std::find(watched.cbegin(), watched.cend(), registration) != watched.cend())
        return true;
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    reinterpret_cast<RegisterShutdownCallback>(registration)(status, confirmShutdown,
                                                             fb_shut_confirmation, nullptr);
    if (status[1] != 0)
        return false;
    watched.push_back(registration);
    return true;
}

void setHandler(sqldriver::ShutdownRequestHandler newHandler, void *context)
{
    const std::lock_guard lock(handlerMutex);
    handler = newHandler;
    handlerContext = context;
}

} // namespace fbdriver::signalshutdown
