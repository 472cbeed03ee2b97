#pragma once

#include "FirebirdObject.h"
#include "FirebirdOptions.h"
#include "FirebirdSession.h"

#include <memory>
#include <mutex>

namespace fbdriver {

// A connection: takes the options, attaches the database and hands out commands that run in
// its session.
class FirebirdConnection final : public FirebirdObject<sqldriver::ISQLConnection>
{
public:
    explicit FirebirdConnection(std::shared_ptr<FirebirdClient> client);

    sqldriver::TResult setOption(sqldriver::ConnectionOption option, std::int32_t value) override;
    sqldriver::TResult setStringOption(sqldriver::ConnectionOption option,
                                       const char *value) override;
    sqldriver::TResult getOption(sqldriver::ConnectionOption option, std::int32_t *value) override;

    sqldriver::TResult connect(const char *database, const char *userName,
                               const char *password) override;
    sqldriver::TResult disconnect() override;

    sqldriver::TResult getSQLCommand(sqldriver::ISQLCommand **command) override;
    sqldriver::TResult getSQLMetaData(sqldriver::ISQLMetaData **metaData) override;

    sqldriver::TResult beginTransaction(sqldriver::TransIsolation isolation) override;
    sqldriver::TResult commit() override;
    sqldriver::TResult rollback() override;
    sqldriver::TResult cancel(bool *cancelled) override;
    sqldriver::TResult settleLimboTransaction(std::int64_t number,
                                              sqldriver::LimboSettlement settlement) override;

    void release() override;

    // The connection behind a contract object, when it is one of this driver's.
    static FirebirdConnection *of(sqldriver::ISQLConnection *connection);
    // The session of the open connection; null when it is not open.
    std::shared_ptr<FirebirdSession> openSession() const { return m_session; }

private:
    ~FirebirdConnection() = default;

    void linkLost() noexcept override
    {
        if (m_session)
            m_session->linkLost();
    }
    FirebirdSession &session() const;
    // Puts the session in place and gives back the one it replaces.
    std::shared_ptr<FirebirdSession> exchangeSession(std::shared_ptr<FirebirdSession> session);

    // Shared with the session, so options set after connecting reach it.
    const std::shared_ptr<FirebirdOptions> m_options;
    // Set and cleared under the mutex, which cancel() reads it under from another thread.
    std::mutex m_sessionMutex;
    std::shared_ptr<FirebirdSession> m_session;
};

} // namespace fbdriver
