/*
 * Puts the contract's distributed transaction on top of a FirebirdDistribution, which does the
 * work. begin() turns the program's connections into sessions, and the remaining calls are handed
 * on, with failures raised inside guard(). The expected order is begin, prepare, then commit or
 * rollback.
 */
#include "FirebirdDistributedTransaction.h"

#include "FirebirdConnection.h"

#include <utility>
#include <vector>

namespace fbdriver {

using sqldriver::TResult;

// The base is initialised before the member, so it takes a copy and the member may move the
// pointer away.
FirebirdDistributedTransaction::FirebirdDistributedTransaction(
    std::shared_ptr<FirebirdClient> client)
    : FirebirdObject(client)
    , m_distribution(std::make_shared<FirebirdDistribution>(std::move(client)))
{ }

void FirebirdDistributedTransaction::release()
{
    // The sessions hold the distribution weakly, so it normally goes with this object: its
    // destructor rolls back an open transaction and leaves a prepared one in limbo.
    delete this;
}

TResult FirebirdDistributedTransaction::begin(sqldriver::ISQLConnection *const *connections,
                                              const sqldriver::TransIsolation *isolations,
                                              std::uint16_t count)
{
    return guard(sqldriver::SqlError, [&] {
        if (!connections || !isolations)
            throw DriverFailure {sqldriver::InvalidParameter, "No connections"};
        std::vector<std::shared_ptr<FirebirdSession>> sessions;
        for (std::uint16_t i = 0; i < count; ++i) {
            const FirebirdConnection *connection = FirebirdConnection::of(connections[i]);
            // A foreign or closed connection goes in as null rather than being skipped, so the
            // indexes still match the caller's array and begin() can name the participant at
            // fault.
            sessions.push_back(connection ? connection->openSession() : nullptr);
        }
        // Both arrays must hold count entries; nothing here can check that.
        m_distribution->begin(sessions, std::vector(isolations, isolations + count));
        return sqldriver::Success;
    });
}

TResult FirebirdDistributedTransaction::prepare()
{
    return guard(sqldriver::SqlError, [&] {
        m_distribution->prepare();
        return sqldriver::Success;
    });
}

TResult FirebirdDistributedTransaction::commit()
{
    return guard(sqldriver::SqlError, [&] {
        m_distribution->commit();
        return sqldriver::Success;
    });
}

TResult FirebirdDistributedTransaction::rollback()
{
    return guard(sqldriver::SqlError, [&] {
        m_distribution->rollback();
        return sqldriver::Success;
    });
}

TResult FirebirdDistributedTransaction::getFailedParticipant(std::int32_t *participant)
{
    if (!participant)
        return fail(sqldriver::InvalidParameter, "No place for the participant");
    *participant = m_distribution->failedParticipant();
    // Counts from 0; -1 means that no single participant could be named.
    return sqldriver::Success;
}

TResult FirebirdDistributedTransaction::getParticipantState(std::uint16_t participant,
                                                            sqldriver::ParticipantState *state)
{
    return guard(sqldriver::InvalidParameter, [&] {
        if (!state)
            throw DriverFailure {sqldriver::InvalidParameter, "No place for the state"};
        *state = m_distribution->participantState(participant);
        return sqldriver::Success;
    });
}

} // namespace fbdriver
