#pragma once

#include "FirebirdDistribution.h"
#include "FirebirdObject.h"

#include <memory>

namespace fbdriver {

// A distributed transaction of the contract: the connections it is begun over must be this
// driver's, and the work is the distribution's.
class FirebirdDistributedTransaction final
    : public FirebirdObject<sqldriver::ISQLDistributedTransaction>
{
public:
    explicit FirebirdDistributedTransaction(std::shared_ptr<FirebirdClient> client);

    sqldriver::TResult begin(sqldriver::ISQLConnection *const *connections,
                             const sqldriver::TransIsolation *isolations,
                             std::uint16_t count) override;
    sqldriver::TResult prepare() override;
    sqldriver::TResult commit() override;
    sqldriver::TResult rollback() override;
    sqldriver::TResult getFailedParticipant(std::int32_t *participant) override;
    sqldriver::TResult getParticipantState(std::uint16_t participant,
                                           sqldriver::ParticipantState *state) override;
    void release() override;

private:
    ~FirebirdDistributedTransaction() = default;

    // Shared with the sessions taking part, which hold it weakly.
    const std::shared_ptr<FirebirdDistribution> m_distribution;
};

} // namespace fbdriver
