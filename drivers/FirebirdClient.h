#pragma once

#include "platform/SharedLibrary.h"
#include "sqldriver/Ref.h"

#include <firebird/Interface.h>

#include <memory>
#include <string>
#include <thread>

namespace fbdriver {

using sqldriver::Ref;

struct XpbBuilderDisposer
{
    void operator()(Firebird::IXpbBuilder *builder) const { builder->dispose(); }
};
using XpbBuilder = std::unique_ptr<Firebird::IXpbBuilder, XpbBuilderDisposer>;

// The client library loaded at run time: its master interface, the provider that attaches
// databases, and the reading of its status vectors. Shared by every object of the driver, so
// it lives as long as the last of them.
class FirebirdClient
{
public:
    // Loads the library by file name; null when it cannot be loaded or is no Firebird 3 client.
    static std::shared_ptr<FirebirdClient> load(const std::string &fileName);
    ~FirebirdClient();

    FirebirdClient(const FirebirdClient &) = delete;
    FirebirdClient &operator=(const FirebirdClient &) = delete;

    Firebird::IMaster *master() const { return m_master; }
    Firebird::IProvider *provider() const { return m_provider; }
    Firebird::IUtil *util() const { return m_util; }
    // An export of the client library beside its master interface; null when it has none.
    void *symbol(const std::string &name) const { return m_library.symbol(name); }

    // An empty parameter block of the given kind (IXpbBuilder::DPB, TPB).
    XpbBuilder newXpbBuilder(Firebird::ThrowStatusWrapper &status, unsigned kind) const
    {
        return XpbBuilder(m_util->getXpbBuilder(&status, kind, nullptr, 0));
    }

    // A status object for this thread, emptied and lent to one call at a time: asking the client
    // for a fresh one at every call costs a good part of a short statement. It must be emptied:
    // a wrapper takes what it holds for the call's own words once the call has written anything
    // into it, so the errors of an earlier failed call would surface from a call that gave only
    // warnings. It also clears errno, which the embedded engine reads.
    Firebird::IStatus *threadStatus() const;

    // The whole text of a status vector, in the server's own words, as UTF-8.
    std::string formatStatus(Firebird::IStatus *status) const;
    // True when the status says the link to the database is gone, so the connection is dead.
    static bool isConnectionLost(Firebird::IStatus *status);
    // True when the status carries the error code.
    static bool hasError(Firebird::IStatus *status, intptr_t code);

private:
    FirebirdClient(platform::SharedLibrary library, Firebird::IMaster *master);
    static Firebird::IStatus *emptied(Firebird::IStatus *status);

    platform::SharedLibrary m_library;
    Firebird::IMaster *m_master;
    Firebird::IProvider *m_provider;
    Firebird::IUtil *m_util;
    const std::thread::id m_loadingThread;
    Firebird::IStatus *const m_loadingThreadStatus;
};

// A status for one call into the client: failures surface as Firebird::FbException.
class ThrowingStatus : public Firebird::ThrowStatusWrapper
{
public:
    explicit ThrowingStatus(const FirebirdClient &client)
        : ThrowStatusWrapper(client.threadStatus())
    { }
    ThrowingStatus(const ThrowingStatus &) = delete;
    ThrowingStatus &operator=(const ThrowingStatus &) = delete;
};

// A status for clean-up calls whose failure has nobody left to hear it.
class CheckingStatus : public Firebird::CheckStatusWrapper
{
public:
    explicit CheckingStatus(const FirebirdClient &client)
        : CheckStatusWrapper(client.threadStatus())
    { }
    CheckingStatus(const CheckingStatus &) = delete;
    CheckingStatus &operator=(const CheckingStatus &) = delete;

    bool failed() const { return getState() & Firebird::IStatus::STATE_ERRORS; }
};

} // namespace fbdriver
