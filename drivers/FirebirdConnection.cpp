/*
 * Attaches one database and passes the program's transaction calls to the session made for it.
 * connect() builds a session around the shared options and swaps it in; disconnect() and release()
 * swap it out again, the first detaching it, the second abandoning it. Commands are given the
 * session itself and may hold it after the connection has let go. The swap is made under a mutex,
 * because cancel() may come from another thread while a statement runs.
 */
#include "FirebirdConnection.h"

#include "FirebirdCommand.h"
#include "FirebirdMetaData.h"

#include <utility>

namespace fbdriver {

using sqldriver::TResult;

// The options exist before a session does, so they can be set ahead of connect(), and a session
// made by a later connect() gets the same object.
FirebirdConnection::FirebirdConnection(std::shared_ptr<FirebirdClient> client)
    : FirebirdObject(std::move(client))
    , m_options(std::make_shared<FirebirdOptions>())
{ }

void FirebirdConnection::release()
{
    // A connection still attached here is given up without disconnect(), which the caller does
    // when the link is gone: the session lets go without a word more to the server.
    if (const auto session = exchangeSession(nullptr))
        session->abandon();
    // The destructor is private, so the object has to come from new, and the caller's pointer is
    // dead after this.
    delete this;
}

FirebirdSession &FirebirdConnection::session() const
{
    if (!m_session)
        throw DriverFailure {sqldriver::InvalidHandle, "The connection is not open"};
    return *m_session;
}

TResult FirebirdConnection::setOption(sqldriver::ConnectionOption option, std::int32_t value)
{
    return guard(sqldriver::InvalidParameter, [&] {
        m_options->set(option, value);
        return sqldriver::Success;
    });
}

TResult FirebirdConnection::setStringOption(sqldriver::ConnectionOption option, const char *value)
{
    return guard(sqldriver::InvalidParameter, [&] {
        m_options->setString(option, value);
        return sqldriver::Success;
    });
}

TResult FirebirdConnection::getOption(sqldriver::ConnectionOption option, std::int32_t *value)
{
    return guard(sqldriver::InvalidParameter, [&] {
        if (!value)
            throw DriverFailure {sqldriver::InvalidParameter, "No place for the option's value"};
        *value = m_options->get(option);
        return sqldriver::Success;
    });
}

TResult FirebirdConnection::connect(const char *database, const char *userName,
                                    const char *password)
{
    return guard(sqldriver::ConnectionFailed, [&] {
        if (!database)
            throw DriverFailure {sqldriver::InvalidParameter, "No database name"};
        if (m_session)
            throw DriverFailure {sqldriver::InvalidHandle, "The connection is already open"};
        // Attached while still a local: if attach() throws, m_session stays null and connect() can
        // be tried again. The mutex is not held meanwhile, so a cancel() from another thread does
        // not wait for the server.
        auto session = std::make_shared<FirebirdSession>(m_client, m_options);
        session->attach(database, userName ? userName : "", password ? password : "");
        exchangeSession(std::move(session));
        return sqldriver::Success;
    });
}

// The session leaves the connection before detach() runs, so the connection counts as closed even
// when detaching fails, and a second call finds nothing to do and succeeds.
TResult FirebirdConnection::disconnect()
{
    return guard(sqldriver::SqlError, [&] {
        // Commands and cursors still holding the session find it detached.
        if (const auto session = exchangeSession(nullptr))
            session->detach();
        return sqldriver::Success;
    });
}

TResult FirebirdConnection::getSQLCommand(sqldriver::ISQLCommand **command)
{
    return guard(sqldriver::SqlError, [&] {
        if (!command)
            throw DriverFailure {sqldriver::InvalidParameter, "No place for the command"};
        // Called for its check: without a session this throws before a command is made around a
        // null one.
        session();
        *command = new FirebirdCommand(m_client, m_session);
        return sqldriver::Success;
    });
}

TResult FirebirdConnection::getSQLMetaData(sqldriver::ISQLMetaData **metaData)
{
    return guard(sqldriver::SqlError, [&] {
        if (!metaData)
            throw DriverFailure {sqldriver::InvalidParameter, "No place for the catalogue"};
        session();
        *metaData = new FirebirdMetaData(m_client);
        return sqldriver::Success;
    });
}

TResult FirebirdConnection::beginTransaction(sqldriver::TransIsolation isolation)
{
    return guard(sqldriver::SqlError, [&] {
        session().beginTransaction(isolation);
        return sqldriver::Success;
    });
}

TResult FirebirdConnection::commit()
{
    return guard(sqldriver::SqlError, [&] {
        session().commit();
        return sqldriver::Success;
    });
}

TResult FirebirdConnection::rollback()
{
    return guard(sqldriver::SqlError, [&] {
        session().rollback();
        return sqldriver::Success;
    });
}

TResult FirebirdConnection::cancel(bool *cancelled)
{
    // A copy taken under the lock keeps the session alive while disconnect() swaps it out on
    // another thread, and leaves the lock free during the request itself.
    std::shared_ptr<FirebirdSession> session;
    {
        const std::lock_guard lock(m_sessionMutex);
        session = m_session;
    }
    bool running = false;
    TResult result = sqldriver::Success;
    // With no session open the call succeeds and reports false.
    if (session)
        result = session->cancel(running);
    if (cancelled)
        *cancelled = running;
    return result;
}

TResult FirebirdConnection::settleLimboTransaction(std::int64_t number,
                                                   sqldriver::LimboSettlement settlement)
{
    return guard(sqldriver::SqlError, [&] {
        // Checked because the comparison below would take a value outside the enumeration for a
        // rollback.
        if (settlement != sqldriver::LimboSettlement::Commit
            && settlement != sqldriver::LimboSettlement::Rollback)
            throw DriverFailure {sqldriver::InvalidParameter, "Unknown settlement"};
        session().settleLimboTransaction(number, settlement == sqldriver::LimboSettlement::Commit);
        return sqldriver::Success;
    });
}

FirebirdConnection *FirebirdConnection::of(sqldriver::ISQLConnection *connection)
{
    // Gives null for a null pointer and for another driver's connection alike.
    return dynamic_cast<FirebirdConnection *>(connection);
}

std::shared_ptr<FirebirdSession>
FirebirdConnection::exchangeSession(std::shared_ptr<FirebirdSession> session)
{
    const std::lock_guard lock(m_sessionMutex);
    // The old session goes back to the caller, so if this was its last owner it is destroyed after
    // the lock has been released.
    return std::exchange(m_session, std::move(session));
}

} // namespace fbdriver
