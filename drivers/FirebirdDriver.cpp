/*
 * Loads a Firebird client library through the exported C function and wraps it in a driver object,
 * which hands out connections and distributed transactions over that same client. The entry point
 * has no object to keep a message in when it fails, so it reports failure by result code alone.
 * Methods that can throw run inside guard(), which turns the exception into a code and a stored
 * message.
 */
#include "FirebirdDriver.h"

#include "FirebirdConnection.h"
#include "FirebirdDistributedTransaction.h"
#include "FirebirdSignalShutdown.h"

#include <new>
#include <type_traits>
#include <utility>

#if defined(_WIN32)
#define FBDRIVER_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbol exported even in a build that hides symbols, and extern "C"
// leaves its name unmangled for lookup by name.
#define FBDRIVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace fbdriver {

FirebirdDriver::FirebirdDriver(std::shared_ptr<FirebirdClient> client)
    : FirebirdObject(std::move(client))
{ }

void FirebirdDriver::release()
{
    // Needs an object made with new, as the entry point makes it; nothing may touch the driver
    // afterwards.
    delete this;
}

sqldriver::TResult FirebirdDriver::getSQLConnection(sqldriver::ISQLConnection **connection)
{
    // The out pointer is written only once construction has succeeded, so after a failure it still
    // holds what the caller put there.
    return guard(sqldriver::SqlError, [&] {
        if (!connection)
            throw DriverFailure {sqldriver::InvalidParameter, "No place for the connection"};
        *connection = new FirebirdConnection(m_client);
        return sqldriver::Success;
    });
}

sqldriver::TResult
FirebirdDriver::getDistributedTransaction(sqldriver::ISQLDistributedTransaction **transaction)
{
    return guard(sqldriver::SqlError, [&] {
        if (!transaction)
            throw DriverFailure {sqldriver::InvalidParameter,
                                 "No place for the distributed transaction"};
        *transaction = new FirebirdDistributedTransaction(m_client);
        return sqldriver::Success;
    });
}

sqldriver::TResult
FirebirdDriver::setShutdownRequestHandler(sqldriver::ShutdownRequestHandler handler, void *context)
{
    return guard(sqldriver::InvalidParameter, [&] {
        if (!handler)
            throw DriverFailure {sqldriver::InvalidParameter, "No shutdown request handler"};
        signalshutdown::setHandler(handler, context);
        return sqldriver::Success;
    });
}

} // namespace fbdriver

// The library's only export. The error resource file is not read: every message is
// Firebird's own or the driver's.
FBDRIVER_EXPORT sqldriver::TResult getSQLDriverFIREBIRD(const char *vendorLib,
                                                        const char * /*errorResourceFile*/,
                                                        sqldriver::ISQLDriver **driver)
{
    if (!driver)
        return sqldriver::InvalidParameter;
    *driver = nullptr;
    // From here on, a failing return leaves the caller with a null driver.
    if (!vendorLib)
        return sqldriver::DriverInitFailed;
    try {
        auto client = fbdriver::FirebirdClient::load(vendorLib);
        // Registered before the client can first attach, which is when it takes the signals.
        if (!client || !fbdriver::signalshutdown::watch(*client))
            return sqldriver::DriverInitFailed;
        *driver = new fbdriver::FirebirdDriver(std::move(client));
        return sqldriver::Success;
    } catch (const std::bad_alloc &) {
        return sqldriver::NoMemory;
    } catch (...) {
        return sqldriver::DriverInitFailed;
    }
}

// A signature that drifts from the type callers use for the looked-up symbol stops the build here.
static_assert(std::is_same_v<decltype(&getSQLDriverFIREBIRD), sqldriver::GetDriverFunc>);
